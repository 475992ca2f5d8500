import type { PanelComponent } from '../panels/PanelControls';
import { AIPanel } from '../panels/ai/AIPanel';
import { AppSettingsForm } from '../panels/settings/AppSettingsForm';
import { ImageAnimationForm } from '../panels/resources/ImageAnimationForm';
import { PreviewPanel } from '../panels/preview/PreviewPanel';
import { ProblemsPanel } from '../panels/problems/ProblemsPanel';
import { ProjectSettingsForm } from '../panels/settings/ProjectSettingsForm';
import { RenderingPanel } from '../panels/rendering/RenderingPanel';
import { ResourcesPanel } from '../panels/resources/ResourcesPanel';
import { TimelineEditor } from '../panels/timeline/TimelineEditor';

/** The nine kinds of panel, by registry key. */
export const panelRegistry: Record<string, PanelComponent> = {
  resources: ResourcesPanel,
  'image-animation-create': ImageAnimationForm,
  ai: AIPanel,
  rendering: RenderingPanel,
  timeline: TimelineEditor,
  'preview-tab': PreviewPanel,
  'app-settings': AppSettingsForm,
  'project-settings': ProjectSettingsForm,
  problems: ProblemsPanel,
};
