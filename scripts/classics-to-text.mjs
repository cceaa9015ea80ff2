// Turns the JSON of the chinese-poetry package into a UTF-8 text tree for lumvex-tool build:
// one folder per work, nested where the data nest, one text per poem or chapter.
//
//   node classics-to-text.mjs PACKAGE_DIR OUT_DIR
//
// The tonal-pattern copies (strains), the popularity tables (rank) and the table of component
// descriptions are data about the texts rather than texts, and are left out.
import fs from 'node:fs';
import path from 'node:path';

const [pkg, out] = process.argv.slice(2);
if (!pkg || !out) {
  console.error('usage: node classics-to-text.mjs PACKAGE_DIR OUT_DIR');
  process.exit(2);
}

const works = {
  caocaoshiji: '曹操诗集', chuci: '楚辞', lunyu: '论语', mengxue: '蒙学', nalanxingde: '纳兰性德诗集',
  quantangshi: '全唐诗', shijing: '诗经', shuimotangshi: '水墨唐诗', sishuwujing: '四书五经',
  songci: '全宋词', wudaishici: '五代诗词', youmengying: '幽梦影', yuanqu: '元曲',
  yudingquantangshi: '御定全唐诗', huajianji: '花间集', nantang: '南唐二主词',
};
const chunkKinds = { 'poet.tang': '唐诗', 'poet.song': '宋诗', 'ci.song': '宋词' };
const skipped = new Set(['strains', 'rank', 'error', '表面结构字.json']);
const titleKeys = ['title', 'rhythmic', 'chapter', 'name', 'type'];
const metaKeys = ['author', 'dynasty', 'section', 'volume', 'subchapter', 'tags'];
const ignoredKeys = new Set(['id', 'no#', 'error_type']);

let texts = 0;

const isObjectArray = (v) => Array.isArray(v) && v.length > 0 && v.every((e) => e && typeof e === 'object');
const lines = (v) => (Array.isArray(v) ? v.flatMap(lines) : v == null || typeof v === 'object' ? [] : [String(v)]);
const pad = (i, n) => String(i + 1).padStart(String(n).length, '0');
// Numbers inside names are padded so that byte-wise order is numeric order.
const sortable = (stem) => stem.replace(/\d+/g, (d) => d.padStart(6, '0'));

function titleOf(obj, fallback) {
  for (const k of titleKeys) if (typeof obj[k] === 'string' && obj[k].trim()) return obj[k].trim();
  return fallback;
}

function writeText(file, obj, fallback) {
  const title = titleOf(obj, fallback);
  const used = new Set(titleKeys.filter((k) => obj[k] === title));
  const meta = metaKeys.filter((k) => !used.has(k)).flatMap((k) => lines(obj[k])).filter((s) => s.trim());
  const body = [];
  for (const [k, v] of Object.entries(obj)) {
    if (used.has(k) || metaKeys.includes(k) || ignoredKeys.has(k) || titleKeys.includes(k) && typeof v === 'string') continue;
    const l = lines(v).filter((s) => s.trim());
    if (l.length) body.push('', ...l);
  }
  const parts = [title, ...(meta.length ? [meta.join(' · ')] : []), ...body];
  fs.writeFileSync(file, parts.join('\n') + '\n');
  ++texts;
}

// A value becomes a text file (name.txt) or a folder (name/) in dir.
function emit(dir, name, value, fallbackTitle) {
  if (Array.isArray(value)) {
    if (!isObjectArray(value)) {
      writeText(path.join(dir, name + '.txt'), { paragraphs: value }, fallbackTitle);
      return;
    }
    const folder = path.join(dir, name);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'title'), fallbackTitle + '\n');
    value.forEach((e, i) => emit(folder, pad(i, value.length), e, String(i + 1)));
    return;
  }
  if (!value || typeof value !== 'object') return;
  const nested = Object.entries(value).filter(([, v]) => isObjectArray(v));
  if (nested.length === 0) {
    writeText(path.join(dir, name + '.txt'), value, fallbackTitle);
    return;
  }
  const folder = path.join(dir, name);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'title'), titleOf(value, fallbackTitle) + '\n');
  const rest = Object.fromEntries(Object.entries(value).filter(([, v]) => !isObjectArray(v)));
  if (lines(Object.values(rest)).length) writeText(path.join(folder, '0000.txt'), { ...rest, title: '说明' }, '说明');
  for (const [key, list] of nested) {
    const into = nested.length === 1 ? folder : path.join(folder, key);
    if (into !== folder) fs.mkdirSync(into, { recursive: true });
    list.forEach((e, i) => emit(into, pad(i, list.length), e, String(i + 1)));
  }
}

function chunkTitle(stem, value) {
  const m = /^(poet\.tang|poet\.song|ci\.song)\.(\d+)$/.exec(stem);
  if (!m || !Array.isArray(value)) return stem;
  const start = Number(m[2]);
  return `${chunkKinds[m[1]]} ${start + 1}–${start + value.length}`;
}

function work(src, dest) {
  const entries = fs.readdirSync(src, { withFileTypes: true }).filter((e) => !skipped.has(e.name));
  fs.mkdirSync(dest, { recursive: true });
  const base = path.basename(src);
  if (works[base]) fs.writeFileSync(path.join(dest, 'title'), works[base] + '\n');
  const jsons = entries.filter((e) => e.isFile() && e.name.endsWith('.json'));
  for (const e of entries) if (e.isDirectory()) work(path.join(src, e.name), e.name === 'json' ? dest : path.join(dest, e.name));
  for (const e of jsons) {
    const stem = e.name.slice(0, -5);
    const value = JSON.parse(fs.readFileSync(path.join(src, e.name), 'utf8'));
    // A work of one file needs no folder of its own inside the work's folder.
    if (jsons.length === 1 && isObjectArray(value)) {
      value.forEach((v, i) => emit(dest, pad(i, value.length), v, String(i + 1)));
    } else {
      emit(dest, sortable(stem), value, chunkTitle(stem, value));
    }
  }
}

const dist = path.join(pkg, 'dist');
fs.mkdirSync(out, { recursive: true });
fs.writeFileSync(path.join(out, 'title'), '中华古诗词\n');
for (const e of fs.readdirSync(dist, { withFileTypes: true })) {
  if (e.isDirectory() && !skipped.has(e.name)) work(path.join(dist, e.name), path.join(out, e.name));
}
console.error(`classics-to-text: ${texts} texts`);
