// The language-model service on 127.0.0.1 for the fault run: a statement whose text carries
// "FAULT-STATEMENT <name>" is read out as `rows` transactions named after it, so that no row
// of one import looks like a duplicate of another.
import { createServer } from "node:http";

export const API_KEY = "sk-ant-fault-injection-7c41";
const CATEGORIES = ["Groceries", "Dining", "Transportation", "Shopping", "Entertainment"];

export function extraction(name, rows) {
  const transactions = [];
  for (let i = 0; i < rows; i++) {
    const day = String((i % 28) + 1).padStart(2, "0");
    transactions.push({
      date: `2024-05-${day}`,
      merchant: `Shop ${name} ${i}`,
      description: "",
      amount: -(1 + (i % 9000) / 100),
      category: CATEGORIES[i % CATEGORIES.length],
      confidence: 0.95,
    });
  }
  return {
    institution: "Fault Bank",
    accountLastFour: "4242",
    periodStart: "2024-05-01",
    periodEnd: "2024-05-31",
    openingBalance: 0,
    closingBalance: 0,
    transactions,
  };
}

function readBody(request) {
  return new Promise((resolve) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk.toString()));
    request.on("end", () => resolve(body));
  });
}

/** What the Messages API answers (401) to a key it does not accept. */
export const INVALID_KEY = { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } };

/** A Messages API reply of one text block. */
export function textMessage(text, stopReason = "end_turn") {
  return { content: [{ type: "text", text }], stop_reason: stopReason };
}

/** The server-sent events of a streamed Messages API reply, `chunk` characters of text each. */
export function streamEvents(message, chunk = 4000) {
  const event = (data) => `event: ${data.type}\ndata: ${JSON.stringify(data)}\n\n`;
  const events = [event({ type: "message_start", message: { id: "msg_fake", type: "message", content: [] } })];
  message.content.forEach((block, index) => {
    const text = block.type === "text" ? block.text : "";
    events.push(event({ type: "content_block_start", index, content_block: block.type === "text" ? { type: "text", text: "" } : block }));
    for (let at = 0; at < text.length; at += chunk) {
      events.push(event({ type: "content_block_delta", index, delta: { type: "text_delta", text: text.slice(at, at + chunk) } }));
    }
    events.push(event({ type: "content_block_stop", index }));
  });
  events.push(event({ type: "message_delta", delta: { stop_reason: message.stop_reason ?? null }, usage: { output_tokens: 1 } }));
  events.push(event({ type: "message_stop" }));
  return events;
}

function wantsStream(body) {
  try {
    return JSON.parse(body).stream === true;
  } catch {
    return false;
  }
}

/**
 * A JSON service on 127.0.0.1 (a free port) standing in for an outside one in a test: `handle`
 * gets each request with its whole body and answers with `reply(status, value, pace)`. A
 * message (a value with `content`) answering a request that asked for a stream goes out as
 * server-sent events, `pace.chunk` characters of text per event with `pace.delayMs` between
 * them. Shared by the fault-injection run and the end-to-end tests.
 */
export function startJsonService(handle) {
  const server = createServer(async (request, response) => {
    const body = await readBody(request);
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const reply = async (status, value, pace = {}) => {
      if (status === 200 && Array.isArray(value?.content) && wantsStream(body)) {
        response.writeHead(200, { "Content-Type": "text/event-stream" });
        for (const event of streamEvents(value, pace.chunk)) {
          if (response.destroyed) return;
          response.write(event);
          if (pace.delayMs) await new Promise((resolve) => setTimeout(resolve, pace.delayMs));
        }
        response.end();
        return;
      }
      response.writeHead(status, { "Content-Type": "application/json" });
      response.end(JSON.stringify(value));
    };
    await handle({ method: request.method ?? "", url, path: url.pathname, headers: request.headers, body }, reply);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        baseUrl: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

/** The language-model service of the fault run. */
export function startFakeServices(rows) {
  return startJsonService((request, reply) => {
    if (request.method === "POST" && request.path === "/v1/messages") {
      if (request.headers["x-api-key"] !== API_KEY) {
        reply(401, INVALID_KEY);
        return;
      }
      const marker = /FAULT-STATEMENT (\S+)/.exec(request.body);
      reply(200, textMessage(marker ? JSON.stringify(extraction(marker[1], rows)) : "ok"));
      return;
    }
    reply(404, { message: "not found" });
  });
}
