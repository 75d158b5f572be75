// Reads a server-sent event stream from text chunks as they arrive. The page reads its event
// stream with fetch rather than EventSource, because EventSource cannot send the bearer
// header the bridge asks for; this is the part of EventSource it then needs.

export interface StreamEvent {
  type: string;
  data: string;
}

export class EventStreamReader {
  private buffer = "";
  // How far the buffer is known to hold no line end, so a long line is not scanned again.
  private scanned = 0;
  private type = "";
  private data: string[] = [];
  private started = false;
  /** The reconnection delay the server asked for, in milliseconds. */
  retryMs: number | null = null;

  /** The events the chunk completes, in order. */
  push(chunk: string): StreamEvent[] {
    this.buffer += chunk;
    if (!this.started && this.buffer.length > 0) {
      this.started = true;
      if (this.buffer.startsWith("\uFEFF")) this.buffer = this.buffer.slice(1);
    }
    const events: StreamEvent[] = [];
    let start = 0;
    for (let i = this.scanned; i < this.buffer.length; i++) {
      const c = this.buffer[i];
      if (c !== "\n" && c !== "\r") continue;
      // A "\r" at the very end may be the first half of "\r\n": wait for the next chunk.
      if (c === "\r" && i + 1 === this.buffer.length) break;
      const event = this.line(this.buffer.slice(start, i));
      if (event) events.push(event);
      if (c === "\r" && this.buffer[i + 1] === "\n") i++;
      start = i + 1;
    }
    this.buffer = this.buffer.slice(start);
    this.scanned = this.buffer.endsWith("\r") ? this.buffer.length - 1 : this.buffer.length;
    return events;
  }

  private line(line: string): StreamEvent | null {
    if (line === "") return this.dispatch();
    if (line.startsWith(":")) return null; // a comment: keeps the connection alive
    const colon = line.indexOf(":");
    const field = colon === -1 ? line : line.slice(0, colon);
    let value = colon === -1 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") this.type = value;
    else if (field === "data") this.data.push(value);
    else if (field === "retry" && /^\d+$/.test(value)) this.retryMs = Number(value);
    return null;
  }

  private dispatch(): StreamEvent | null {
    const event = this.data.length > 0 ? { type: this.type || "message", data: this.data.join("\n") } : null;
    this.type = "";
    this.data = [];
    return event;
  }
}
