// The run's token reaches the page in the address fragment ("#token=<t>"), which the browser
// never sends to a server. The page keeps it in memory and takes it out of the address, so
// the browser's history does not keep it.

/** The token of a fragment, and the fragment without it ("" when nothing else was there). */
export function splitToken(hash: string): { token: string | null; rest: string } {
  const params = new URLSearchParams(hash.startsWith("#") ? hash.slice(1) : hash);
  if (!params.has("token")) return { token: null, rest: hash };
  const token = params.get("token") || null;
  params.delete("token");
  const rest = params.toString();
  return { token, rest: rest ? `#${rest}` : "" };
}

/** The fragment that hands `token` to the page again. */
export function tokenFragment(token: string): string {
  return `#${new URLSearchParams({ token }).toString()}`;
}
