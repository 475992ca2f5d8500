// English texts. The shape of this dictionary types every translation key.

export const en = {
  resources: {
    title: 'Resources',
    no_resources: 'No resources available',
    add_files: 'Add Files',
    drop_files_here: 'Drop files here',
    delete_resource: 'Delete',
    audio_duration: 'Duration',
    image_dimensions: 'Size',
    unsupported_format: 'Unsupported file format',
    create_image_animation: 'Create Image Animation',
    image_animation_name: 'Animation Name',
    animation_type: 'Animation Type',
    linear: 'Linear',
    select_images: 'Select Images',
    same_size_only: 'Only images of the same size can be selected',
    create: 'Create',
    cancel: 'Cancel',
  },
  ai: {
    title: 'AI',
    timeline_description_placeholder:
      'Describe the content and structure of your video...\n\nExample:\n- Opening video (5 seconds)\n- Display main image for 3 seconds\n- Apply background music throughout\n- End with fadeout',
    edit_placeholder:
      'Describe changes to the timeline (e.g., delay the second image by 5 seconds)...',
    generate_button: 'Generate Timeline',
    edit_button: 'Edit Timeline',
    generating: 'Generating timeline...',
    editing: 'Editing timeline...',
    success_message: 'Timeline generated successfully',
    edit_success_message: 'Timeline edited successfully',
    error_message: 'Error occurred during timeline generation',
    edit_error_message: 'Error occurred during timeline editing',
  },
  main: {
    title: 'Video Editor',
    preview_tab: 'Preview',
  },
  preview: {
    title: 'Preview',
    current_time: 'Current Time',
    loading: 'Generating preview...',
    error: 'Failed to generate preview',
    no_timeline: 'Timeline is empty',
    no_timeline_desc: 'Please generate a timeline using the AI panel',
    frame_alt: 'Frame preview',
    events_count: 'Events',
    resolution: 'Resolution',
    auto_scaled: 'Auto scaled',
  },
  timeline: {
    title: 'Timeline',
    loading: 'Loading...',
    error: 'Error',
    no_events: 'No events',
    event_summary: {
      image: 'Image: {{count}} items',
      audio: 'Audio: {{resourceId}}',
      text: 'Text: {{content}}',
      text2speech: 'TTS: {{text}}',
    },
    event_types: {
      image: 'Image',
      audio: 'Audio',
      text: 'Text',
      text2speech: 'Text to Speech',
    },
    controls: {
      zoom_in: 'Zoom in (Ctrl + wheel up)',
      zoom_out: 'Zoom out (Ctrl + wheel down)',
      scroll_horizontal: 'Scroll horizontally (Shift + wheel)',
      scroll_vertical: 'Scroll vertically (wheel)',
      click_ruler: 'Click the ruler to move the playhead',
    },
    time_format: {
      hours: 'h',
      minutes: 'm',
      seconds: 's',
      milliseconds: 'ms',
    },
  },
  rendering: {
    title: 'Rendering',
    output_path: 'Output Path',
    select_output: 'Browse',
    select_file_placeholder: 'Please choose a file',
    start_rendering: 'Start Rendering',
    rendering: 'Rendering...',
    success_message: 'Video rendering completed',
    error_message: 'Error occurred during video rendering',
    cancel: 'Cancel',
    cancelled_message: 'Rendering cancelled; nothing was written.',
    time_left: '{{time}} left · {{fps}} frames/s',
  },
  project_selection: {
    title: 'Project Selection',
    new_project: 'New Project',
    open_project: 'Open Project',
    recent_projects: 'Recent Projects',
  },
  settings: {
    app_settings_tab: 'Application Settings',
    project_settings_tab: 'Project Settings',
    language: 'Language',
    theme: 'Theme',
    claude_api_key: 'Claude API Key',
    video_width: 'Video Width',
    video_height: 'Video Height',
    frame_rate: 'Frame Rate',
    save: 'Save',
    cancel: 'Cancel',
    language_options: {
      ja: '日本語',
      en: 'English',
    },
    theme_options: {
      light: 'Light',
      dark: 'Dark',
      auto: 'Auto',
    },
    ffmpeg: {
      title: 'FFmpeg Settings',
      executable_path: 'FFmpeg Executable Path',
      select_file: 'Select File',
      path_help: 'Leave empty to use globally installed ffmpeg',
    },
    voicevox: {
      title: 'VoiceVox Settings',
      host: 'Host',
      host_placeholder: 'localhost',
      port: 'Port',
      host_help: 'Leave empty to disable text-to-speech functionality',
      port_help: 'Specify in the range of 1-65535',
    },
  },
};

type Strings<T> = { [K in keyof T]: T[K] extends string ? string : Strings<T[K]> };

/** A dictionary with exactly the English dictionary's keys. */
export type Dictionary = Strings<typeof en>;

type Leaves<T, Prefix extends string = ''> = {
  [K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : Leaves<T[K], `${Prefix}${K}.`>;
}[keyof T & string];

/** Every dotted translation key; a misspelt key does not compile. */
export type TranslationKey = Leaves<typeof en>;
