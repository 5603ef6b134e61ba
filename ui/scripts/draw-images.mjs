// Draws the page's four images procedurally and writes them into ui/assets.
// Run with `npm run images`; the PNGs are committed with this script, so the
// build never needs to run it. Everything is seeded: the same script always
// gives the same files.
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "./png.mjs";

const assetsDir = join(dirname(fileURLToPath(import.meta.url)), "..", "assets");

// ---- noise -------------------------------------------------------------

function hash2(x, y, seed)
{
    let h = (x * 374761393 + y * 668265263 + seed * 982451653) | 0;
    h = Math.imul(h ^ (h >>> 13), 1274126177);
    h ^= h >>> 16;
    return (h >>> 0) / 4294967295;
}

const smooth = (t) => t * t * (3 - 2 * t);
const mix = (a, b, t) => a + (b - a) * t;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const smoothstep = (e0, e1, x) => smooth(clamp((x - e0) / (e1 - e0), 0, 1));

// Smooth value noise in -1..1.
function valueNoise(x, y, seed)
{
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const tx = smooth(x - xi);
    const ty = smooth(y - yi);
    const top = mix(hash2(xi, yi, seed), hash2(xi + 1, yi, seed), tx);
    const bottom = mix(hash2(xi, yi + 1, seed), hash2(xi + 1, yi + 1, seed), tx);
    return mix(top, bottom, ty) * 2 - 1;
}

function fbm(x, y, seed, octaves)
{
    let sum = 0;
    let amplitude = 0.5;
    let norm = 0;
    // Each octave is turned and shifted so the lattice of one does not line
    // up with the next; without it the grid of value noise shows through.
    const cos = Math.cos(0.71);
    const sin = Math.sin(0.71);
    for (let o = 0; o < octaves; ++o)
    {
        sum += amplitude * valueNoise(x, y, seed + o * 17);
        norm += amplitude;
        const turnedX = (x * cos - y * sin) * 2.03 + 13.7;
        y = (x * sin + y * cos) * 2.03 + 7.3;
        x = turnedX;
        amplitude *= 0.5;
    }
    return sum / norm;
}

// Roughly normal grain in -1..1 from two uniforms.
const grain = (x, y, seed) => hash2(x, y, seed) + hash2(x, y, seed + 101) - 1;

const toByte = (v) => clamp(Math.round(v), 0, 255);

// ---- shapes (signed distances in pixels, negative inside) ---------------

function polygonDistance(px, py, points)
{
    let d = Infinity;
    let inside = false;
    for (let i = 0, j = points.length - 1; i < points.length; j = i++)
    {
        const [xi, yi] = points[i];
        const [xj, yj] = points[j];
        const ex = xj - xi;
        const ey = yj - yi;
        const wx = px - xi;
        const wy = py - yi;
        const t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0, 1);
        d = Math.min(d, Math.hypot(wx - ex * t, wy - ey * t));
        if ((yi > py) !== (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            inside = ! inside;
    }
    return inside ? -d : d;
}

const coverage = (distance) => clamp(0.5 - distance, 0, 1);

// pixels: width × height × channels bytes (1 grey, 2 grey + alpha)
const raster = (pixels, width, height, channels) => ({ pixels, width, height, channels });

// Each output pixel is the mean of the source area it covers, weighted by
// how much of each source pixel falls inside; grey is averaged premultiplied
// by alpha, so transparent pixels lend no colour to the edge.
function downscale({ pixels, width, height, channels }, newWidth, newHeight)
{
    const out = new Uint8Array(newWidth * newHeight * channels);
    const stepX = width / newWidth;
    const stepY = height / newHeight;

    for (let y = 0; y < newHeight; ++y)
    {
        const top = y * stepY;
        const bottom = top + stepY;

        for (let x = 0; x < newWidth; ++x)
        {
            const left = x * stepX;
            const right = left + stepX;
            let grey = 0;
            let alpha = 0;
            let area = 0;

            for (let v = Math.floor(top); v < Math.min(height, Math.ceil(bottom)); ++v)
            {
                const wy = Math.min(v + 1, bottom) - Math.max(v, top);

                for (let u = Math.floor(left); u < Math.min(width, Math.ceil(right)); ++u)
                {
                    const weight = wy * (Math.min(u + 1, right) - Math.max(u, left));
                    const index = (v * width + u) * channels;
                    const opacity = channels === 2 ? pixels[index + 1] : 255;
                    grey += weight * pixels[index] * opacity;
                    alpha += weight * opacity;
                    area += weight;
                }
            }

            const index = (y * newWidth + x) * channels;
            out[index] = alpha > 0 ? toByte(grey / alpha) : 0;

            if (channels === 2)
                out[index + 1] = toByte(alpha / area);
        }
    }
    return raster(out, newWidth, newHeight, channels);
}

// ---- obsidian surface: 1536 × 1024, opaque ------------------------------

function drawSurface()
{
    const width = 1536;
    const height = 1024;
    const pixels = new Uint8Array(width * height);

    for (let y = 0; y < height; ++y)
    {
        for (let x = 0; x < width; ++x)
        {
            const u = x / width;
            const v = y / height;

            // Light falls from above the top centre and fades downwards.
            const glow = Math.exp(-(((u - 0.5) ** 2) / 0.11 + ((v + 0.12) ** 2) / 0.22));
            // Slow glassy flows: warped noise stretched along a shallow
            // diagonal, with thin brighter seams where the flow turns.
            const warpX = fbm(x / 380, y / 380, 7, 3);
            const warpY = fbm(x / 380 + 5.2, y / 380 + 1.3, 8, 3);
            const flowX = (x * 0.94 + y * 0.34) / 520 + 0.9 * warpX;
            const flowY = (y * 0.94 - x * 0.34) / 170 + 0.9 * warpY;
            const flow = fbm(flowX, flowY, 3, 5);
            const seam = Math.pow(1 - Math.abs(fbm(flowX * 1.7, flowY * 1.7, 19, 4)), 14);
            const cloud = fbm(x / 70, y / 70, 11, 3);
            const edge = Math.hypot((u - 0.5) * 1.2, v - 0.25);

            let level = 17 + 15 * glow + 2.6 * flow + 1.8 * seam * (0.5 + glow) + 0.9 * cloud
                - 4 * smoothstep(0.55, 1.05, edge);
            // Fine grain, and now and then a glint of a tiny crystal.
            level += 1.5 * grain(x, y, 29);
            if (hash2(x, y, 83) > 0.9993)
                level += 5 + 6 * glow;
            pixels[y * width + x] = toByte(level);
        }
    }
    return raster(pixels, width, height, 1);
}

// A round object seen from above on a transparent square: shade gives the
// grey level of each pixel inside the disc; the edge is antialiased.
function drawDisc(size, bodyRadius, shade)
{
    const centre = size / 2;
    const pixels = new Uint8Array(size * size * 2);

    for (let y = 0; y < size; ++y)
    {
        for (let x = 0; x < size; ++x)
        {
            const dx = x + 0.5 - centre;
            const dy = y + 0.5 - centre;
            const r = Math.hypot(dx, dy);
            const alpha = coverage(r - bodyRadius);

            if (alpha <= 0)
                continue;

            const index = (y * size + x) * 2;
            pixels[index] = toByte(shade(x, y, dx, dy, r));
            pixels[index + 1] = toByte(alpha * 255);
        }
    }
    return raster(pixels, size, size, 2);
}

// ---- obsidian knob: 1254 × 1254, transparent outside the knob ------------

function drawObsidianKnob()
{
    const size = 1254;
    const half = size / 2;
    const light = -Math.PI * 0.62; // light from the upper left

    const bodyRadius = 0.755 * half;
    const rimInner = 0.738 * half;
    const faceRadius = 0.69 * half;
    const grooveWidth = 0.006 * half;

    // Fine concentric tool marks of the spun face, one value per radius.
    const rings = new Float32Array(Math.ceil(half * 4) + 2);
    for (let i = 0; i < rings.length; ++i)
        rings[i] = 0.65 * valueNoise(i / 3.1, 0.5, 41) + 0.35 * valueNoise(i / 0.9, 2.5, 43);
    const ringAt = (r) =>
    {
        const p = r * 4;
        const i = Math.floor(p);
        return mix(rings[i], rings[i + 1], p - i);
    };

    return drawDisc(size, bodyRadius, (x, y, dx, dy, r) =>
    {
        const angle = Math.atan2(dy, dx);
        const facing = Math.cos(angle - light);      // 1 towards the light
        let level;

        if (r > rimInner)
        {
            // The thin light rim: a polished edge catching the light.
            const across = (r - rimInner) / (bodyRadius - rimInner);
            const profile = Math.sin(Math.PI * clamp(across, 0, 1));
            level = 70 + profile * (95 + 70 * Math.max(0, facing)) + 25 * Math.max(0, -facing) * profile;
        }
        else if (r > faceRadius + grooveWidth)
        {
            // Satin black chamfer between face and rim, a little lighter
            // on the lit side.
            const across = (r - faceRadius) / (rimInner - faceRadius);
            level = 13 + 9 * Math.max(0, facing) * (1 - across) + 5 * across + 1.2 * grain(x, y, 5);
        }
        else if (r > faceRadius - grooveWidth)
        {
            // The groove around the face.
            level = 6 + 28 * Math.max(0, -facing) * (1 - Math.abs(r - faceRadius) / grooveWidth);
        }
        else
        {
            // Spun-metal face: concentric marks plus the bow-tie
            // reflection that circular brushing throws back at a light.
            const radial = r / faceRadius;
            const reflect = Math.abs(Math.cos(angle - light));
            const sheen = Math.pow(reflect, 7) * (0.35 + 0.65 * radial);
            const cross = Math.pow(Math.abs(Math.sin(angle - light)), 18) * 0.25;
            const marks = ringAt(r);
            level = 24 + 5 * (1 - radial) + 62 * sheen + 12 * cross + (4 + 8 * sheen) * marks;
            level *= 1 - 0.12 * smoothstep(0.8, 1, radial);
            level += 0.9 * grain(x, y, 9);
        }
        return level;
    });
}

// ---- maker's wordmark "ZOLV": 2172 × 724, black on transparency ---------

function wordmarkShapes()
{
    const top = 142;
    const bottom = 582;
    const height = bottom - top;
    const stroke = 92;
    // Gaps set by eye: the open side of the L lets the V sit closer.
    const gaps = { ZO: 62, OL: 74, LV: 26 };
    const widths = { Z: 350, O: height, L: 290, V: 410 };
    let x = (2172 - (widths.Z + widths.O + widths.L + widths.V + gaps.ZO + gaps.OL + gaps.LV)) / 2;
    const polygons = [];
    const rings = [];

    // Z: two bars and a diagonal whose horizontal width keeps the stroke even.
    {
        const w = widths.Z;
        const rise = height - 2 * stroke;
        const slant = stroke * Math.hypot(w, rise) / rise;
        polygons.push([[x, top], [x + w, top], [x + w, top + stroke], [x, top + stroke]]);
        polygons.push([[x, bottom - stroke], [x + w, bottom - stroke], [x + w, bottom], [x, bottom]]);
        polygons.push([[x + w - slant, top + stroke - 1], [x + w, top + stroke - 1], [x + slant, bottom - stroke + 1], [x, bottom - stroke + 1]]);
        x += w + gaps.ZO;
    }
    // O: a true ring, a touch taller than the caps to look the same height.
    {
        const r = height / 2 + 6;
        rings.push({ cx: x + height / 2, cy: (top + bottom) / 2, outer: r, inner: r - stroke * 1.04 });
        x += widths.O + gaps.OL;
    }
    // L
    {
        polygons.push([[x, top], [x + stroke, top], [x + stroke, bottom], [x, bottom]]);
        polygons.push([[x, bottom - stroke], [x + widths.L, bottom - stroke], [x + widths.L, bottom], [x, bottom]]);
        x += widths.L + gaps.LV;
    }
    // V: two slanted strokes meeting in a flat foot.
    {
        const w = widths.V;
        const mid = x + w / 2;
        const run = w / 2;
        const slant = stroke * Math.hypot(run, height) / height;
        polygons.push([[x, top], [x + slant, top], [mid + slant / 2, bottom], [mid - slant / 2, bottom]]);
        polygons.push([[x + w - slant, top], [x + w, top], [mid + slant / 2, bottom], [mid - slant / 2, bottom]]);
    }
    return { polygons, rings };
}

function drawWordmark()
{
    const width = 2172;
    const height = 724;
    const pixels = new Uint8Array(width * height * 2);
    const { polygons, rings } = wordmarkShapes();
    const boxes = polygons.map((points) => ({
        points,
        x0: Math.min(...points.map((p) => p[0])) - 2, x1: Math.max(...points.map((p) => p[0])) + 2,
        y0: Math.min(...points.map((p) => p[1])) - 2, y1: Math.max(...points.map((p) => p[1])) + 2,
    }));

    for (let y = 0; y < height; ++y)
    {
        for (let x = 0; x < width; ++x)
        {
            const px = x + 0.5;
            const py = y + 0.5;
            let distance = Infinity;

            for (const box of boxes)
                if (px >= box.x0 && px <= box.x1 && py >= box.y0 && py <= box.y1)
                    distance = Math.min(distance, polygonDistance(px, py, box.points));

            for (const ring of rings)
            {
                const r = Math.hypot(px - ring.cx, py - ring.cy);
                distance = Math.min(distance, Math.max(r - ring.outer, ring.inner - r));
            }

            pixels[(y * width + x) * 2 + 1] = toByte(coverage(distance) * 255);
        }
    }
    return raster(pixels, width, height, 2);
}

// ---- concave knob: 640 × 640, transparent outside the knob --------------

function drawConcaveKnob()
{
    const size = 640;
    const half = size / 2;
    const bodyRadius = 0.93 * half;
    const lipRadius = 0.8 * half;

    return drawDisc(size, bodyRadius, (x, y, dx, dy, r) =>
    {
        // Light from above: the raised lip is lit on its upper half, the
        // dish inside on its lower half (its far wall faces the light).
        const up = -dy / Math.max(r, 1);
        let level;

        if (r > lipRadius)
        {
            const across = (r - lipRadius) / (bodyRadius - lipRadius);
            const crown = Math.sin(Math.PI * across);
            level = 58 + 30 * up * crown + 14 * crown - 18 * smoothstep(0.75, 1, across);
        }
        else
        {
            const depth = r / lipRadius;
            level = 50 - 16 * up * Math.pow(depth, 1.6) - 6 * (1 - depth * depth);
            level -= 10 * smoothstep(0.9, 1, depth) * Math.max(0, up);
        }
        level += 1.2 * grain(x, y, 61);
        return level;
    });
}

const images = {
    "obsidian-surface.png": drawSurface,
    "obsidian-knob.png": drawObsidianKnob,
    "zerovidizez.png": drawWordmark,
    "concave-knob.png": drawConcaveKnob,
};

// The copies the page shows. Each is at least twice the largest size the page
// draws it at (the window at 1.5 times its design size), so it stays sharp on
// a display of twice the density, while the web view decodes and scales a
// fraction of the pixels. The surface's copy serves displays of normal
// density; the page takes the full image on denser ones.
const renditions = {
    "obsidian-surface.png": [1020, 680],
    "obsidian-knob.png": [256, 256],
    "zerovidizez.png": [264, 88],
};

function write(name, image)
{
    const png = encodePng(image.pixels, image.width, image.height, image.channels);
    writeFileSync(join(assetsDir, name), png);
    console.log(`${name}: ${image.width} × ${image.height}, ${(png.length / 1024).toFixed(0)} KB`);
}

for (const [name, draw] of Object.entries(images))
{
    const image = draw();
    write(name, image);

    if (renditions[name])
    {
        const [width, height] = renditions[name];
        write(name.replace(".png", `-${width}.png`), downscale(image, width, height));
    }
}
