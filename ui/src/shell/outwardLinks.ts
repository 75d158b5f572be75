import { fireOp } from "../bridge";

const OUTWARD_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

export interface LinkClick {
  button: number;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: string;
  href: string;
}

/**
 * Whether a link click leaves the program: a primary-button click on an
 * http, https, mailto or tel link that opens a new window (target _blank, or
 * Ctrl/Shift held). Alt and Meta clicks keep their own meaning.
 */
export function isOutwardClick(click: LinkClick): boolean {
  if (click.button !== 0 || click.altKey || click.metaKey) return false;
  if (click.target !== "_blank" && !click.ctrlKey && !click.shiftKey) return false;
  try {
    return OUTWARD_PROTOCOLS.has(new URL(click.href).protocol);
  } catch {
    return false;
  }
}

/** Sends outward link clicks to the system's default handler instead of the page. */
export function installOutwardLinkHandler(): void {
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const anchor = event.target.closest("a[href]");
    if (!(anchor instanceof HTMLAnchorElement)) return;
    const click: LinkClick = {
      button: event.button,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      target: anchor.target,
      href: anchor.href,
    };
    if (!isOutwardClick(click)) return;
    event.preventDefault();
    fireOp("host/openUrl", { url: anchor.href });
  });
}
