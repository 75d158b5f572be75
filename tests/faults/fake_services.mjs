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

export function startFakeServices(rows) {
  const server = createServer(async (request, response) => {
    const body = await readBody(request);
    const reply = (status, value) => {
      response.writeHead(status, { "Content-Type": "application/json" });
      response.end(JSON.stringify(value));
    };
    if (request.method === "POST" && request.url === "/v1/messages") {
      if (request.headers["x-api-key"] !== API_KEY) {
        reply(401, { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } });
        return;
      }
      const marker = /FAULT-STATEMENT (\S+)/.exec(body);
      const text = marker ? JSON.stringify(extraction(marker[1], rows)) : "ok";
      reply(200, { content: [{ type: "text", text }], stop_reason: "end_turn" });
      return;
    }
    reply(404, { message: "not found" });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ server, baseUrl: `http://127.0.0.1:${server.address().port}` });
    });
  });
}
