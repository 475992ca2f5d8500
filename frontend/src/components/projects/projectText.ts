import type { ProjectSummary } from '../../bridge/backend';
import type { Translate } from '../../i18n/i18n';
import { formatDuration } from '../../utils/duration';

// The words and figures of a listed project.

/** A date and time as people of that language write it; the text as it is when it is no date. */
export function formatWhen(text: string | undefined, language: string): string {
  if (text === undefined || text === '') {
    return '';
  }
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) {
    return text;
  }
  return new Intl.DateTimeFormat(language, { dateStyle: 'medium', timeStyle: 'short' }).format(
    date,
  );
}

export function projectName(project: ProjectSummary, t: Translate): string {
  return project.name.trim() === '' ? t('projects.untitled') : project.name;
}

export function projectDetails(project: ProjectSummary, t: Translate): string {
  return t('projects.details', {
    width: project.width,
    height: project.height,
    fps: project.fps,
    length: formatDuration(project.durationMs),
  });
}

/** The name a new project gets unless the user types another: "Project 2026-12-16 14:05". */
export function defaultProjectName(t: Translate, now = new Date()): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())} ${pad(now.getHours())}:${pad(now.getMinutes())}`;
  return t('projects.default_name', { date });
}
