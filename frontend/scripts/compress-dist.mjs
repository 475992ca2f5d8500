// Compresses the built UI once, at build time: each text file of dist/ gets a
// Brotli (.br, quality 11) and a gzip (.gz, level 9) copy beside it, which the
// program embeds and serves as they are to a browser that accepts them.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const files = ['index.html', 'assets/index.js', 'assets/index.css'];

for (const name of files) {
  const file = path.join(dist, name);
  const bytes = readFileSync(file);
  const brotli = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_TEXT,
    },
  });
  const gzip = gzipSync(bytes, { level: 9 });
  writeFileSync(`${file}.br`, brotli);
  writeFileSync(`${file}.gz`, gzip);
  console.log(`${name}: ${bytes.length} bytes, br ${brotli.length}, gzip ${gzip.length}`);
}
