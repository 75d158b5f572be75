// Types of fake_services.mjs for the TypeScript end-to-end tests.
import type { IncomingHttpHeaders } from "node:http";

export interface ServiceRequest {
  method: string;
  url: URL;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}
export interface Pace {
  chunk?: number;
  delayMs?: number;
}
export type Reply = (status: number, value: unknown, pace?: Pace) => Promise<void>;

export interface JsonService {
  baseUrl: string;
  close: () => Promise<void>;
}

export const INVALID_KEY: unknown;
export function textMessage(text: string, stopReason?: string): unknown;
export function streamEvents(message: unknown, chunk?: number): string[];
export function startJsonService(handle: (request: ServiceRequest, reply: Reply) => void | Promise<void>): Promise<JsonService>;
