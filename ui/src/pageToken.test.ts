import { describe, expect, it } from "vitest";
import { splitToken, tokenFragment } from "./pageToken";

describe("splitToken", () => {
  it.each([
    ["#token=abc123", "abc123", ""],
    ["token=abc123", "abc123", ""],
    ["#token=abc&x=1", "abc", "#x=1"],
    ["#x=1&token=abc", "abc", "#x=1"],
    ["#token=", null, ""],
    ["#token", null, ""],
    ["#token=a%2Bb", "a+b", ""],
    ["", null, ""],
    ["#settings", null, "#settings"],
    ["#tokens=abc", null, "#tokens=abc"],
  ])("%s", (hash, token, rest) => {
    expect(splitToken(hash)).toEqual({ token, rest });
  });

  it("reads back the token it hands over", () => {
    for (const token of ["0123456789abcdef", "a+b/c=d&e"]) {
      expect(splitToken(tokenFragment(token))).toEqual({ token, rest: "" });
    }
  });
});
