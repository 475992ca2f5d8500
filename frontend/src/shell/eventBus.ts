import type { PayloadOf } from '../bridge/eventPayloads';
import { eventsOn } from './shell';

// The page's one event bus. It holds the listeners per event name and keeps
// at most one subscription per name, to the shell or, when the shell cannot
// deliver events, to a local emitter that `emit` feeds.

export type Listener = (data?: unknown) => void;
type Forward = (...data: unknown[]) => void;
type Subscribe = (name: string, callback: Forward) => () => void;

class LocalEmitter {
  private callbacks = new Map<string, Forward[]>();

  on(name: string, callback: Forward): () => void {
    const list = this.callbacks.get(name) ?? [];
    this.callbacks.set(name, [...list, callback]);
    return () => {
      const current = this.callbacks.get(name) ?? [];
      this.callbacks.set(
        name,
        current.filter((item) => item !== callback),
      );
    };
  }

  emit(name: string, data: unknown[]): void {
    for (const callback of this.callbacks.get(name) ?? []) {
      callback(...data);
    }
  }
}

export class EventBus {
  private listeners = new Map<string, Listener[]>();
  private subscriptions = new Map<string, () => void>();
  private local = new LocalEmitter();

  constructor(private readonly subscribe: Subscribe = eventsOn) {}

  /**
   * Registers a listener, which receives what the event carries; returns the
   * function that unregisters it.
   */
  on<N extends string>(name: N, listener: (data: PayloadOf<N>) => void): () => void {
    const list = this.listeners.get(name) ?? [];
    this.listeners.set(name, [...list, listener as Listener]);
    if (list.length === 0) {
      this.subscribeTo(name);
    }
    return () => this.off(name, listener);
  }

  /** Unregisters one occurrence of the listener. */
  off<N extends string>(name: N, listener: (data: PayloadOf<N>) => void): void {
    const list = this.listeners.get(name);
    if (list === undefined) {
      return;
    }
    const index = list.indexOf(listener as Listener);
    if (index < 0) {
      return;
    }
    const rest = [...list.slice(0, index), ...list.slice(index + 1)];
    if (rest.length === 0) {
      this.listeners.delete(name);
      this.unsubscribeFrom(name);
    } else {
      this.listeners.set(name, rest);
    }
  }

  removeAllListeners(name: string): void {
    this.listeners.delete(name);
    this.unsubscribeFrom(name);
  }

  removeAll(): void {
    for (const name of [...this.listeners.keys()]) {
      this.removeAllListeners(name);
    }
  }

  /** Delivers to listeners registered through the local fallback only. */
  emit(name: string, ...data: unknown[]): void {
    this.local.emit(name, data);
  }

  private subscribeTo(name: string): void {
    const forward: Forward = (...data) => {
      for (const listener of this.listeners.get(name) ?? []) {
        listener(data[0]);
      }
    };
    try {
      this.subscriptions.set(name, this.subscribe(name, forward));
    } catch {
      console.log(`EventBus: backend events unavailable for "${name}", using the local fallback`);
      this.subscriptions.set(name, this.local.on(name, forward));
    }
  }

  private unsubscribeFrom(name: string): void {
    const end = this.subscriptions.get(name);
    this.subscriptions.delete(name);
    end?.();
  }
}

/** The page's event bus. */
export const eventBus = new EventBus();
