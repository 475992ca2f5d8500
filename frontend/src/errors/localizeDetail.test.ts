import { describe, expect, it } from 'vitest';
import { translatorFor } from '../i18n/i18n';
import { localizeDetail } from './localizeDetail';

describe('error details in the interface language', () => {
  it.each([
    [
      'en',
      "音声クエリ生成に失敗しました: VoiceVoxエンジンへの接続に失敗しました (http://127.0.0.1:50021): Couldn't connect to server",
      "The VOICEVOX engine could not prepare the speech: Could not connect to the VOICEVOX engine (http://127.0.0.1:50021): Couldn't connect to server",
    ],
    [
      'en',
      'failed to generate timeline: Claude APIキーが設定されていません',
      'failed to generate timeline: No Claude API key is set',
    ],
    [
      'ja',
      'failed to render video: the output folder does not exist: /nowhere',
      '動画をレンダリングできませんでした: 出力先のフォルダがありません: /nowhere',
    ],
    [
      'ja',
      '音声ファイルの保存に失敗しました: disk full',
      '音声ファイルの保存に失敗しました: disk full',
    ],
    // Steps it does not know stay as the backend wrote them.
    ['en', 'failed to save timeline.json: disk full', 'failed to save timeline.json: disk full'],
  ])('in %s: %s', (language, text, expected) => {
    expect(localizeDetail(text, translatorFor(language))).toBe(expected);
  });
});
