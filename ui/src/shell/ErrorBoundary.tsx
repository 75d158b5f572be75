import { Component, type ErrorInfo, type ReactNode } from "react";
import { logLine, reloadPage } from "../bridge";
import { Button } from "../controls/Button";

interface State {
  failed: boolean;
}

/** An unexpected failure while drawing replaces the whole window with a card that offers a reload. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    const detail = error.stack ?? String(error);
    logLine(`ErrorBoundary caught: ${detail}${info.componentStack ?? ""}`);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex h-full items-center justify-center bg-neutral-950 p-6">
        <div role="alert" className="w-full max-w-sm rounded-xl border border-neutral-800 bg-neutral-900 p-6 text-center">
          <h1 className="text-lg font-semibold text-neutral-100">Something went wrong</h1>
          <p className="mt-2 text-sm text-neutral-400">An unexpected error occurred. Try reloading the app.</p>
          <Button variant="primary" className="mt-6" onClick={reloadPage}>
            Reload
          </Button>
        </div>
      </div>
    );
  }
}
