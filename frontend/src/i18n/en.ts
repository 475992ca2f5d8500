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
  // ---- Texts the panels used to show in one language only ----
  texts: {
    resources_count: 'Resources: {{count}}',
    resource_type: 'Type: {{type}}',
    animation_detail_linear: '{{count}} images, Linear',
    animation_detail_timeline: '{{count}} images, Timeline',
    animation_name_placeholder: 'Enter an animation name',
    timeline_unimplemented: 'Timeline (not implemented)',
    no_images: 'No image resources available',
    selected_count: 'Selected: {{count}}',
    animation_name_required: 'Please enter an animation name',
    animation_two_images: 'Please select at least two images',
    creating: 'Creating...',
    animation_failed: 'An error occurred while creating the image animation',
    ai_hint: 'Ctrl/Cmd + Enter to generate',
    loading: 'Loading...',
    saving: 'Saving...',
    settings_saved: 'Settings saved',
    settings_save_failed: 'Failed to save the settings',
    file_select_failed: 'Failed to select a file',
    project_settings_saved: 'Project settings saved',
    project_settings_save_failed: 'Failed to save the project settings',
    resolution_presets: 'Resolution presets',
    show_key: 'Show',
    hide_key: 'Hide',
    close: 'Close',
    creating_project: 'Creating a new project...',
    loading_data: 'Loading data...',
    ready: 'Ready',
    project_created: 'New project created',
    project_create_failed: 'Could not create the project: {{reason}}',
    unknown_error: 'An unknown error occurred',
    open_demo: 'Open demo project',
    opening: 'Opening...',
    opening_demo: 'Opening the demo project...',
    demo_failed: 'The demo project could not be opened: {{reason}}',
    menu_app: 'App',
    menu_project: 'Project',
  },
  // ---- Failures of reloading a document ----
  load_errors: {
    project: 'Could not load the project',
    resources: 'Could not load the resources',
    project_setting: 'Could not load the project settings',
    app_settings: 'Could not load the application settings',
    app_init: 'The application could not start',
    timeline: 'Could not load the timeline',
  },
  // ---- Progress of the two long jobs ----
  progress: {
    generating: 'Generating, attempt {{attempt}} of {{total}}',
    editing: 'Editing, attempt {{attempt}} of {{total}}',
    adjusting: 'Adjusting times to the speech',
    adjusting_attempt: 'Adjusting times to the speech, attempt {{attempt}} of {{total}}',
    voicing: 'Voicing speech lines ({{done}} of {{total}})',
    validating: 'Checking the resources',
    audio: 'Mixing the sound',
    frames: 'Drawing frames ({{done}} of {{total}})',
    encoding: 'Encoding the video',
  },
  // ---- What went wrong, and where to fix it ----
  causes: {
    no_api_key: 'No Claude API key is set. Enter your key in the application settings.',
    api_key_rejected:
      'The Claude API key was rejected by the server ({{status}}). Check the key in the application settings.',
    overloaded: 'The model is overloaded right now. Please try again in a moment.',
    rate_limited: 'Too many requests to the model. Please wait a moment and try again.',
    model_error: 'The model service answered with an error ({{status}}): {{message}}',
    stream_error: 'The model stopped with an error while answering: {{message}}',
    max_tokens:
      'The answer was cut off at the token limit before it was complete. Ask for a shorter video or fewer changes.',
    refusal: 'The model declined this request. Try wording it differently.',
    unreachable: 'The model service could not be reached: {{message}}',
    invalid_answer: 'The model did not produce a valid timeline after three attempts.',
    ffmpeg_invalid: 'FFmpeg was not found or is not FFmpeg: {{path}}',
    ffmpeg_missing:
      'FFmpeg is not installed or not on the search path. Install it or set its path.',
    ffprobe_missing:
      'ffprobe (part of FFmpeg) is not installed, so sound lengths cannot be measured.',
    output_not_absolute: 'Enter the full path of the video file, starting with /.',
    output_is_folder: 'This is a folder. Add a file name such as video.mp4.',
    output_folder_missing: 'The folder {{folder}} does not exist.',
    output_folder_readonly: 'The folder {{folder}} cannot be written to.',
    missing_resource: 'A file used by the timeline is missing: {{message}}',
    no_session: 'No project is open.',
    details: 'Details',
  },
  // ---- Warnings after a request that succeeded ----
  warnings: {
    voicing_failed:
      '{{failed}} of {{total}} speech lines were not voiced: the speech engine at {{address}} could not be reached. Start VOICEVOX or correct its host and port.',
    voicing_failed_other: '{{failed}} of {{total}} speech lines were not voiced: {{reason}}',
    voicing_disabled:
      '{{total}} speech lines were not voiced: speech is turned off (no VOICEVOX host in the application settings).',
    adjustment_failed: 'The speech was voiced, but adjusting the times to it failed: {{reason}}',
  },
  // ---- Buttons that lead to the fix ----
  actions: {
    open_app_settings: 'Open application settings',
    open_project_settings: 'Open project settings',
    open_folder: 'Open folder',
  },
  // ---- Importing files one by one ----
  import: {
    importing: 'Importing {{done}} of {{total}}...',
    imported: '{{count}} files imported',
    failed_title: 'Not imported:',
    not_picture: 'not a PNG or JPEG picture',
    not_audio: 'not a sound file that can be read',
    unsupported: 'unsupported file type (use PNG, JPEG, MP3, WAV, OGG, M4A or AAC)',
    not_found: 'file not found',
    upload_failed: 'the upload failed',
    other: 'could not be imported',
  },
  // ---- Rendering: where the video goes ----
  render: {
    success_with_path: 'Saved to {{path}}',
    typed_placeholder: '/home/you/Videos/video.mp4',
  },
  // ---- Validation of the settings fields ----
  validation: {
    size_range: 'Enter a whole number from {{min}} to {{max}}.',
    size_even: 'H.264 needs an even number. Try {{suggestion}}.',
    fps_range: 'Enter a frame rate from {{min}} to {{max}}.',
    port_range: 'Enter a port from 1 to 65535.',
    fix_fields: 'Correct the highlighted fields first.',
  },
  // ---- Choosing the language model ----
  model: {
    title: 'Language model',
    provider: 'Provider',
    provider_anthropic: 'Anthropic',
    provider_openai: 'OpenAI-compatible (local model)',
    name: 'Model',
    name_help_anthropic: 'Leave empty for {{model}}.',
    name_help_openai: 'The model the server serves, e.g. llama3.1',
    address: 'Server address',
    address_help_anthropic: "Leave empty for Anthropic's own server.",
    address_help_openai:
      'For example http://127.0.0.1:11434/v1 (Ollama) or http://127.0.0.1:8080/v1 (llama.cpp)',
    api_key_optional: 'API key (optional)',
    test: 'Test connection',
    testing: 'Testing...',
    connected: 'Connected: {{model}}',
    failed: 'Connection failed: {{reason}}',
    refused: 'The model settings were refused: {{message}}',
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
