import { describe, expect, it } from "vitest";
import { EventStreamReader, type StreamEvent } from "./eventStream";

function readAll(chunks: string[]): { events: StreamEvent[]; retryMs: number | null } {
  const reader = new EventStreamReader();
  const events = chunks.flatMap((chunk) => reader.push(chunk));
  return { events, retryMs: reader.retryMs };
}

// What the bridge sends: a greeting, a retry delay, a heartbeat and events.
const STREAM =
  ': connected\nretry: 1000\n\nevent: state\ndata: {"area":"navigation","value":{"activePage":"import"}}\n\n' +
  ': ping\n\nevent: dialog\ndata: {"id":"1","kind":"confirm","message":"Sure?\\nReally"}\n\n' +
  "event: restart\ndata: null\n\n";

const EXPECTED: StreamEvent[] = [
  { type: "state", data: '{"area":"navigation","value":{"activePage":"import"}}' },
  { type: "dialog", data: '{"id":"1","kind":"confirm","message":"Sure?\\nReally"}' },
  { type: "restart", data: "null" },
];

describe("EventStreamReader", () => {
  it("reads the same events however the stream is cut into chunks", () => {
    expect(readAll([STREAM])).toEqual({ events: EXPECTED, retryMs: 1000 });
    expect(readAll([...STREAM]).events).toEqual(EXPECTED);
    for (const size of [2, 7, 64]) {
      const chunks: string[] = [];
      for (let i = 0; i < STREAM.length; i += size) chunks.push(STREAM.slice(i, i + size));
      expect(readAll(chunks).events, `chunks of ${size}`).toEqual(EXPECTED);
    }
  });

  it.each([
    ["CRLF line ends", "event: a\r\ndata: 1\r\n\r\n", [{ type: "a", data: "1" }]],
    ["CR line ends, split between chunks", ["event: a\r", "data: 1\r", "\r", ": next"], [{ type: "a", data: "1" }]],
    ["CR then LF in the next chunk", ["data: 1\r", "\n\r", "\n"], [{ type: "message", data: "1" }]],
    ["several data lines", "data: a\ndata:b\ndata\n\n", [{ type: "message", data: "a\nb\n" }]],
    ["only the first space is dropped", "data:  two\n\n", [{ type: "message", data: " two" }]],
    ["no data: nothing dispatched, the type forgotten", "event: a\n\ndata: x\n\n", [{ type: "message", data: "x" }]],
    ["unknown fields and comments", "id: 3\nfoo: bar\n: note\ndata: x\n\n", [{ type: "message", data: "x" }]],
    ["a byte-order mark at the start", "\uFEFFdata: x\n\n", [{ type: "message", data: "x" }]],
    ["an unfinished event at the end", "data: x\n\ndata: cut", [{ type: "message", data: "x" }]],
    ["a bad retry value is ignored", "retry: soon\ndata: x\n\n", [{ type: "message", data: "x" }]],
  ])("%s", (_what, input, expected) => {
    const { events } = readAll(typeof input === "string" ? [input] : input);
    expect(events).toEqual(expected);
  });

  it("keeps a long line whole across many chunks", () => {
    const value = "x".repeat(200_000);
    const reader = new EventStreamReader();
    const events: StreamEvent[] = [];
    events.push(...reader.push("event: state\ndata: "));
    for (let i = 0; i < value.length; i += 1000) events.push(...reader.push(value.slice(i, i + 1000)));
    expect(events).toEqual([]);
    events.push(...reader.push("\n\n"));
    expect(events).toEqual([{ type: "state", data: value }]);
  });
});
