import type { Translate, TranslationKey } from '../i18n/i18n';

// The backend writes the steps of an error in one language each (the speech
// and completion steps in Japanese, most others in English). The Details of
// an error show the steps it knows in the interface language; anything else
// stays as the backend wrote it.

/** The backend's own words for a step, and the key that says it in either language. */
const PHRASES: [string, TranslationKey][] = [
  ['VoiceVoxエンジンへの接続に失敗しました', 'details.voicevox_unreachable'],
  ['VoiceVoxホストが設定されていません', 'details.voicevox_no_host'],
  ['音声クエリ生成に失敗しました', 'details.voicevox_query_failed'],
  ['音声合成に失敗しました', 'details.voicevox_synthesis_failed'],
  ['音声ファイルの保存に失敗しました', 'details.speech_save_failed'],
  ['音声ファイル保存に失敗しました', 'details.speech_save_failed'],
  ['保存された音声ファイルの読み込みに失敗しました', 'details.speech_read_failed'],
  ['音声の再生時間取得に失敗しました', 'details.speech_length_failed'],
  ['AIタイムライン編集による時間調整に失敗しました', 'details.adjustment_failed'],
  ['Claude APIキーが設定されていません', 'details.no_api_key'],
  ['リソース追加に失敗しました', 'details.resource_add_failed'],
  ['リソースデータの読み込みに失敗しました', 'details.resources_read_failed'],
  ['リソースデータの保存に失敗しました', 'details.resources_save_failed'],
  ['リソースIDの生成に失敗しました', 'details.resource_id_failed'],
  ['完成版タイムラインデータの保存に失敗しました', 'details.timeline_save_failed'],
  ['タイムラインデータの保存に失敗しました', 'details.timeline_save_failed'],
  ['タイムラインデータの読み込みに失敗しました', 'details.timeline_read_failed'],
  ['アプリケーション設定の読み込みに失敗しました', 'details.settings_read_failed'],
  ['UUIDの生成に失敗しました', 'details.uuid_failed'],
  ['リクエスト作成に失敗しました', 'details.request_failed'],
  ['failed to generate timeline', 'details.generate_failed'],
  ['failed to edit timeline', 'details.edit_failed'],
  ['failed to render video', 'details.render_failed'],
  ['failed to render frame preview', 'details.preview_failed'],
  ['failed to prepare playback', 'details.playback_failed'],
  ['ffmpeg validation failed', 'details.ffmpeg_check_failed'],
  ['ffmpeg executable not found or invalid', 'details.ffmpeg_invalid'],
  ['the output folder does not exist', 'details.output_folder_missing'],
  ['the output folder is not writable', 'details.output_folder_readonly'],
  ['the output path is a folder', 'details.output_is_folder'],
  ['the output path must be a full path', 'details.output_not_absolute'],
  ['rendering cancelled', 'details.rendering_cancelled'],
  ['model settings refused', 'details.model_refused'],
  ['failed to call Claude API', 'details.model_unreachable'],
];

// Longest first, so that a phrase inside a longer one never replaces part of it.
const ORDERED = [...PHRASES].sort(([a], [b]) => b.length - a.length);

/** The error text with every step it knows in the interface language. */
export function localizeDetail(text: string, t: Translate): string {
  let result = text;
  for (const [phrase, key] of ORDERED) {
    if (result.includes(phrase)) {
      result = result.split(phrase).join(t(key));
    }
  }
  return result;
}
