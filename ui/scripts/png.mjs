// A small PNG writer: 8-bit grey, grey + alpha, RGB or RGBA, with the usual
// per-row adaptive filter choice. Deterministic: the same pixels always give
// the same file.
import { deflateSync } from "node:zlib";

const crcTable = new Uint32Array(256).map((_, n) =>
{
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes)
{
    let c = 0xffffffff;
    for (const byte of bytes)
        c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data)
{
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}

const colourTypes = { 1: 0, 2: 4, 3: 2, 4: 6 };

function paeth(a, b, c)
{
    const p = a + b - c;
    const pa = Math.abs(p - a);
    const pb = Math.abs(p - b);
    const pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function filterRows(pixels, width, height, channels)
{
    const stride = width * channels;
    const out = Buffer.alloc((stride + 1) * height);
    const candidate = Buffer.alloc(stride);
    const zero = new Uint8Array(stride);

    for (let y = 0; y < height; ++y)
    {
        const row = pixels.subarray(y * stride, (y + 1) * stride);
        const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : zero;
        let bestType = 0;
        let bestScore = Infinity;
        let best = Buffer.from(row);

        for (let type = 0; type < 5; ++type)
        {
            let score = 0;
            for (let i = 0; i < stride; ++i)
            {
                const a = i >= channels ? row[i - channels] : 0;
                const b = above[i];
                const c = i >= channels ? above[i - channels] : 0;
                const predictor = type === 0 ? 0 : type === 1 ? a : type === 2 ? b : type === 3 ? (a + b) >> 1 : paeth(a, b, c);
                const value = (row[i] - predictor) & 0xff;
                candidate[i] = value;
                score += value < 128 ? value : 256 - value;
            }
            if (score < bestScore)
            {
                bestScore = score;
                bestType = type;
                best = Buffer.from(candidate);
            }
        }

        out[y * (stride + 1)] = bestType;
        best.copy(out, y * (stride + 1) + 1);
    }
    return out;
}

// pixels: Uint8Array of width × height × channels (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA)
export function encodePng(pixels, width, height, channels)
{
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = colourTypes[channels];
    header[10] = 0;
    header[11] = 0;
    header[12] = 0;

    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(filterRows(pixels, width, height, channels), { level: 9 })),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}
