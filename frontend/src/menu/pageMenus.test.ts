import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { dialogTexts, offerMenus, runMenuCommand, usePageMenus } from './pageMenus';
import { translatorFor } from '../i18n/i18n';
import type { PageMenu } from './pageMenus';

const menu = (id: string, command: string): PageMenu => ({
  id,
  label: id,
  items: [{ command, label: command }],
});

describe('page menus', () => {
  it('keep the bar order (App, Edit, View, then the rest) whichever owner offered last', () => {
    const { result } = renderHook(() => usePageMenus());
    const calls: string[] = [];
    const handler = (command: string) => calls.push(command);
    let withdrawView = () => {};
    let withdrawEdit = () => {};
    act(() => {
      withdrawView = offerMenus(
        'workspace',
        [menu('view', 'panel:x'), menu('app', 'open')],
        handler,
      );
      withdrawEdit = offerMenus('editor', [menu('edit', 'undo'), menu('tools', 'tool')], handler);
    });
    expect(result.current.map((m) => m.id)).toEqual(['app', 'edit', 'view', 'tools']);

    // The workspace offers anew (its effect ran again): nothing moves.
    act(() => {
      withdrawView();
      withdrawView = offerMenus(
        'workspace',
        [menu('view', 'panel:y'), menu('app', 'open')],
        handler,
      );
    });
    expect(result.current.map((m) => m.id)).toEqual(['app', 'edit', 'view', 'tools']);
    expect(runMenuCommand('panel:y')).toBe(true);
    expect(runMenuCommand('panel:x')).toBe(false);
    expect(calls).toEqual(['panel:y']);

    act(() => {
      withdrawView();
      withdrawEdit();
    });
    expect(result.current).toEqual([]);
  });

  it("give the window's file dialogs their texts in the interface language", () => {
    const japanese = dialogTexts(translatorFor('ja'));
    const english = dialogTexts(translatorFor('en'));
    expect(japanese.chooseResources).toBe('リソースファイルを選択してください');
    expect(english.chooseOutput).toBe('Save the video as');
    // Every text the backend reads is there in both languages, and differs.
    expect(Object.keys(english)).toEqual(Object.keys(japanese));
    for (const key of Object.keys(english)) {
      expect(english[key], key).not.toBe(japanese[key]);
    }
  });
});
