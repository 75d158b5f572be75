// Draws the product mark (an emerald rounded square holding a white ring) as
// the SVG favicon and the PNG icons. Run with `node assets/make-icons.mjs`;
// the output in assets/icons/ is committed and copied into the UI build, and the
// desktop icons in packaging/linux/icons/ are installed with the program.
import { mkdirSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const assetsDir = dirname(fileURLToPath(import.meta.url));
const outDir = join(assetsDir, "icons");
// The desktop icon theme: one PNG per standard size plus the scalable drawing.
const hicolorDir = join(assetsDir, "..", "packaging", "linux", "icons", "hicolor");
const APP_ID = "com.kesto.app";
const EMERALD = [0x10, 0xb9, 0x81];
const WHITE = [0xff, 0xff, 0xff];

// Geometry in units of the icon's edge length (0..1).
const ROUNDED = { radius: 0.25, ringRadius: 0.2, ringWidth: 0.08 };
// Full-bleed variants: the platform applies its own mask, so the square fills
// the canvas and the ring stays well inside the central safe zone.
const FULL_BLEED = { radius: 0, ringRadius: 0.2, ringWidth: 0.08 };

function svg({ radius, ringRadius, ringWidth }) {
  const s = 64;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${s} ${s}">` +
    `<rect width="${s}" height="${s}" rx="${radius * s}" fill="#10b981"/>` +
    `<circle cx="${s / 2}" cy="${s / 2}" r="${ringRadius * s}" fill="none" stroke="#fff" stroke-width="${ringWidth * s}"/>` +
    `</svg>\n`
  );
}

function insideRoundedSquare(x, y, radius) {
  if (radius === 0) return x >= 0 && x <= 1 && y >= 0 && y <= 1;
  const cx = Math.min(Math.max(x, radius), 1 - radius);
  const cy = Math.min(Math.max(y, radius), 1 - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius;
}

function insideRing(x, y, ringRadius, ringWidth) {
  const d = Math.hypot(x - 0.5, y - 0.5);
  return Math.abs(d - ringRadius) <= ringWidth / 2;
}

// RGBA pixels, 4×4 supersampled per pixel for smooth edges.
function render(size, shape) {
  const samples = 4;
  const pixels = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let square = 0;
      let ring = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples) / size;
          const y = (py + (sy + 0.5) / samples) / size;
          if (!insideRoundedSquare(x, y, shape.radius)) continue;
          square++;
          if (insideRing(x, y, shape.ringRadius, shape.ringWidth)) ring++;
        }
      }
      const n = samples * samples;
      const alpha = square / n;
      const white = square === 0 ? 0 : ring / square;
      const i = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) {
        pixels[i + c] = Math.round(EMERALD[c] * (1 - white) + WHITE[c] * white);
      }
      pixels[i + 3] = Math.round(alpha * 255);
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(size, shape) {
  const pixels = render(size, shape);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0; // filter: none
    pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

writeFileSync(join(outDir, "favicon.svg"), svg(ROUNDED));
const pngs = [
  ["favicon-16.png", 16, ROUNDED],
  ["favicon-32.png", 32, ROUNDED],
  ["apple-touch-icon.png", 180, FULL_BLEED],
  ["icon-192.png", 192, ROUNDED],
  ["icon-512.png", 512, ROUNDED],
  ["maskable-512.png", 512, FULL_BLEED],
];
for (const [name, size, shape] of pngs) writeFileSync(join(outDir, name), png(size, shape));

function writeThemeIcon(sizeDir, file, data) {
  const dir = join(hicolorDir, sizeDir, "apps");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, file), data);
}
writeThemeIcon("scalable", `${APP_ID}.svg`, svg(ROUNDED));
for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
  writeThemeIcon(`${size}x${size}`, `${APP_ID}.png`, png(size, ROUNDED));
}
