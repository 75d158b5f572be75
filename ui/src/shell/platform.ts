/** The host's operating system as the `app` area names it; other names may come. */
export type OsType = "macos" | "windows" | "linux" | "ios" | "android" | (string & {});

export type Modifier = "meta" | "control";

export interface PlatformProfile {
  os: OsType;
  primaryModifier: Modifier;
  supportsKeyboardShortcuts: boolean;
  supportsWindowChrome: boolean;
  supportsFilesystemPaths: boolean;
  supportsNativeFileDragDrop: boolean;
  supportsHeicDecoding: boolean;
  supportsAutoUpdate: boolean;
}

// "Desktop" is everything but the mobile systems.
const MOBILE = new Set(["ios", "android"]);
const APPLE = new Set(["macos", "ios"]);

/** The profile for the operating-system type the host reports; an unknown type is none of them. */
export function platformProfile(os: OsType): PlatformProfile {
  const desktop = !MOBILE.has(os);
  return {
    os,
    primaryModifier: APPLE.has(os) ? "meta" : "control",
    supportsKeyboardShortcuts: desktop,
    supportsWindowChrome: desktop,
    supportsFilesystemPaths: desktop,
    supportsNativeFileDragDrop: desktop,
    supportsHeicDecoding: APPLE.has(os),
    supportsAutoUpdate: true,
  };
}
