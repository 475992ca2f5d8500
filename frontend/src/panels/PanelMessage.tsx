export interface Message {
  type: 'success' | 'error' | 'info';
  text: string;
}

/** A panel's final message: green for success, red for an error, neutral for news. */
export function PanelMessage({ message }: { message: Message | null }) {
  if (message === null) {
    return null;
  }
  return (
    <div
      className={`panel-message ${message.type}`}
      role={message.type === 'error' ? 'alert' : 'status'}
      data-testid="panel-message"
    >
      {message.text}
    </div>
  );
}
