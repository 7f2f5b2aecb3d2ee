// The gallery page's style and script, inline in every index.html (nothing is fetched).
#pragma once

#include <string_view>

namespace webpage {

// A thumbnail and a swatch stand over a checkerboard (or the background chosen), so alpha
// shows; a palette is one strip of fixed height, all swatches in palette order, opened into a
// grid of 16 a row by a click. Cards off screen are not laid out until scrolled to.
inline constexpr std::string_view kStyle = R"(<style>
body{margin:0;font:14px/1.35 system-ui,sans-serif;background:#f2f2f2;color:#222;--bg:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}
body[data-bg=dark]{--bg:#1e1e1e}
body[data-bg=light]{--bg:#fff}
header{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:6px 14px;align-items:center;padding:8px 16px;background:#333;color:#fff}
h1{margin:0;font-size:16px}
#filter{width:16em;padding:4px 8px;font:inherit}
header select,header button{font:inherit}
.chip{padding:2px 10px;border:1px solid #888;border-radius:12px;background:#444;color:#ccc;cursor:pointer}
.chip[aria-pressed=true]{background:#ddd;color:#111}
.legend i{display:inline-block;width:120px;height:10px;vertical-align:middle}
main{display:grid;grid-template-columns:repeat(auto-fill,minmax(186px,1fr));gap:12px;padding:16px}
main.compare{grid-template-columns:repeat(auto-fill,minmax(540px,1fr))}
.twins{grid-column:1/-1;display:grid;grid-template-columns:repeat(auto-fit,minmax(540px,1fr));gap:12px}
h2.group{grid-column:1/-1;margin:8px 0 0;font-size:15px;border-bottom:1px solid #bbb}
.card{display:block;padding:8px;border:1px solid #ccc;border-radius:6px;background:#fff;color:inherit;text-decoration:none;content-visibility:auto;contain-intrinsic-size:auto 250px}
.card[hidden],.twins[hidden],h2[hidden]{display:none}
a.card:hover,a.pic:hover{border-color:#36c}
.card.fresh{border-color:#e80;box-shadow:0 0 0 3px #fc6}
.card.fresh .name::after{content:" \2022  new";color:#c60}
.thumb{display:flex;align-items:center;justify-content:center;height:160px}
.thumb img{image-rendering:pixelated;background:var(--bg)}
.none{color:#888}
.bad .thumb{background:#fbe9e9;color:#a00;font-size:48px}
.name{margin-top:6px;font-weight:600;overflow-wrap:anywhere}
.from,.size,.colors{color:#555}
.meta{color:#555}
.note{color:#850}
.why{color:#a00}
.pal{display:flex;height:10px;margin-top:4px;cursor:zoom-in;background:var(--bg)}
.pal i{flex:1 1 0;min-width:0;background:var(--c)}
.pal.open{display:grid;grid-template-columns:repeat(16,1fr);gap:1px;height:auto;cursor:zoom-out;background:none}
.pal.open i,.paldiff i{aspect-ratio:1;background:linear-gradient(var(--c),var(--c)),repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/8px 8px}
.trio{display:grid;grid-template-columns:repeat(3,1fr);gap:8px}
.pic{display:block;padding:2px;border:1px solid transparent;color:inherit;text-decoration:none;text-align:center}
.pic .thumb{height:160px}
.label{color:#555;font-size:12px}
.change{font-weight:600}
.changed .change{color:#a50}
.added .change{color:#070}
.removed .change{color:#a00}
.paldiff{margin-top:4px}
.paldiff summary{cursor:pointer}
.paldiff ol{margin:4px 0;padding:0;list-style:none;max-height:20em;overflow:auto}
.paldiff li{font-family:ui-monospace,monospace;font-size:12px}
.paldiff i{display:inline-block;width:12px;margin-right:3px;vertical-align:middle;border:1px solid #999}
.paldiff .map{color:#555;font-size:12px;overflow-wrap:anywhere}
#view{position:fixed;inset:0;z-index:2;display:flex;flex-direction:column;background:#181818;color:#eee}
#view[hidden]{display:none}
#view .bar,#vpal{display:flex;flex-wrap:wrap;gap:4px 12px;align-items:center;padding:6px 12px;background:#222}
#view button{font:inherit;padding:1px 8px;border:1px solid #666;background:#333;color:#ddd;cursor:pointer}
#view button[aria-pressed=true]{background:#ddd;color:#111}
#view button:disabled{opacity:.4;cursor:default}
.seg{display:inline-flex}
.seg[hidden]{display:none}
#vname{font-weight:600}
#vclose{margin-left:auto}
#vstage{flex:1;display:flex;overflow:auto;cursor:zoom-out}
#vframe{position:relative;margin:auto;cursor:crosshair}
#view[data-over=checker] #vframe{background:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}
#view[data-over=black] #vframe{background:#000}
#view[data-over=white] #vframe{background:#fff}
#vframe img{display:block;image-rendering:pixelated}
#vframe img.alpha{filter:url(#f-alpha)}
#vframe img.red{filter:url(#f-red)}
#vframe img.green{filter:url(#f-green)}
#vframe img.blue{filter:url(#f-blue)}
#vlines{position:absolute;inset:0;pointer-events:none}
#vpal[hidden]{display:none}
#vpal{max-height:28vh;overflow:auto}
#vpal .pal.open{display:flex;flex-wrap:wrap;gap:1px;max-width:608px;cursor:default}
#vpal .pal.open i{flex:none;width:18px}
#vpal i:hover{outline:2px solid #fff}
</style>
)";

// The page's script. `facts` (written before it) holds one entry per card, in the cards'
// order: n name, d folder argument, g group (folder), k kind, p paletted (1, 0, or -1 when not
// known), a pixels, c colours, b file bytes, w and h sides; on the compare page s change, m how
// much changed (the RMSE; more for a pair added, removed or of other sides) and x the pixels
// that differ.
inline constexpr std::string_view kScript = R"js(
const main = document.querySelector("main"), cards = [...main.querySelectorAll(".card")];
const info = new Map(cards.map((card, i) => [card, Object.assign(facts[i], {i})]));
const byId = id => document.getElementById(id);
const box = byId("filter"), sort = byId("sort"), group = byId("group"), bg = byId("bg");
const unchanged = byId("unchanged"), chips = [...document.querySelectorAll(".chip")];
const keys = {size: "a", colours: "c", file: "b", changed: "m"};
const chipGroups = [...new Set(chips.map(c => c.dataset.group))];
let arranged = "name false";

// What is sorted and shown as one: a card, or the PC and Xbox cards of one texture together.
const units = [...main.children];
const members = unit => unit.classList.contains("card") ? [unit] : [...unit.querySelectorAll(".card")];
const unitFacts = new Map(units.map(unit => {
  const all = members(unit).map(card => info.get(card)), f = Object.assign({}, all[0]);
  for (const key of ["a", "b", "c", "m", "x"]) f[key] = Math.max(...all.map(g => g[key] || 0));
  return [unit, f];
}));

// The address holds every choice that is not the default, so that a view can be linked.
const query = new URLSearchParams(location.search);
box.value = query.get("filter") || "";
if (keys[query.get("sort")] && [...sort.options].some(o => o.value === query.get("sort"))) sort.value = query.get("sort");
group.checked = query.get("group") === "folder";
if (["dark", "light"].includes(query.get("bg"))) bg.value = query.get("bg");
if (unchanged) unchanged.checked = query.get("unchanged") === "1";
for (const chip of chips) {
  const list = query.get(chip.dataset.group);
  chip.setAttribute("aria-pressed", list === null || list.split(",").includes(chip.dataset.value));
}

function pressed(name) {
  return new Set(chips.filter(c => c.dataset.group === name && c.getAttribute("aria-pressed") === "true").map(c => c.dataset.value));
}

function remember() {
  const p = new URLSearchParams();
  if (box.value) p.set("filter", box.value);
  if (sort.value !== "name") p.set("sort", sort.value);
  if (group.checked) p.set("group", "folder");
  for (const name of chipGroups) {
    const all = chips.filter(c => c.dataset.group === name), on = pressed(name);
    if (on.size !== all.length) p.set(name, [...on].join(","));
  }
  if (bg.value !== "checker") p.set("bg", bg.value);
  if (unchanged && unchanged.checked) p.set("unchanged", "1");
  viewQuery(p);
  const text = p.toString();
  try { history.replaceState(null, "", text ? "?" + text : location.pathname); } catch (e) {}
}

// The units in the order asked for, under a heading per folder when grouped.
function arrange() {
  const key = keys[sort.value];
  const order = units.slice().sort((x, y) => {
    const a = unitFacts.get(x), b = unitFacts.get(y);
    if (group.checked && a.g !== b.g) return a.g < b.g ? -1 : 1;
    if (key && a[key] !== b[key]) return b[key] - a[key];
    if (key === "m" && a.x !== b.x) return b.x - a.x;
    return key || a.n === b.n ? a.i - b.i : a.n < b.n ? -1 : 1;
  });
  const parts = document.createDocumentFragment();
  let last = null;
  for (const unit of order) {
    const g = unitFacts.get(unit).g;
    if (group.checked && g !== last) {
      const heading = document.createElement("h2");
      heading.className = "group";
      heading.textContent = g;
      parts.append(heading);
      last = g;
    }
    parts.append(unit);
  }
  main.replaceChildren(parts);
}

function show(first) {
  const text = box.value.toLowerCase(), kinds = pressed("kind"), palettes = pressed("palette");
  const changes = pressed("change"), all = !unchanged || unchanged.checked;
  let shown = 0;
  for (const card of cards) {
    const f = info.get(card);
    const ok = (f.n.toLowerCase().includes(text) || f.d.toLowerCase().includes(text)) &&
      (!f.k || kinds.has(f.k)) && (f.p < 0 || palettes.has(f.p ? "paletted" : "unpaletted")) &&
      (all || f.s !== "unchanged") && (!["changed", "added", "removed"].includes(f.s) || changes.has(f.s));
    card.hidden = !ok;
    shown += ok;
  }
  for (const unit of units) if (!unit.classList.contains("card")) unit.hidden = members(unit).every(c => c.hidden);
  const arrangement = sort.value + " " + group.checked;
  if (arrangement !== arranged) {
    arrange();
    arranged = arrangement;
  }
  for (const heading of main.querySelectorAll("h2.group")) {
    let next = heading.nextElementSibling, any = false;
    for (; next && next.tagName !== "H2"; next = next.nextElementSibling) any = any || !next.hidden;
    heading.hidden = !any;
  }
  document.body.dataset.bg = bg.value;
  byId("shown").textContent = shown + " of " + cards.length + " shown";
  if (!first) remember();
}

// The full-size view: one channel or all over a background, at a whole zoom with a pixel grid,
// the palette below; on the compare page each side of the pair in turn.
const view = byId("view"), stage = byId("vstage"), frame = byId("vframe");
const big = frame.querySelector("img"), lines = byId("vlines"), gridBox = byId("vgrid");
const palBox = byId("vpal"), palGrid = palBox.querySelector(".pal"), pick = byId("vpick");
const segs = Object.fromEntries([...view.querySelectorAll(".seg")].map(s => [s.dataset.view, s]));
const choices = {channel: ["rgba", "rgb", "alpha", "red", "green", "blue"], over: ["checker", "black", "white"]};
const state = {channel: "rgba", over: "checker", zoom: "fit", grid: false};
let opened = null;

function factsOf(link) {
  const f = link.classList.contains("pic") ? link.dataset : info.get(link);
  return {w: +f.w, h: +f.h};
}
function fitScale() {
  const fit = Math.min((stage.clientWidth - 32) / opened.w, (stage.clientHeight - 32) / opened.h);
  return fit >= 1 ? Math.floor(fit) : Math.max(fit, 1 / 64);
}
// The zoom is kept at most 16384 pixels a side, which browsers still draw.
function zoomNow() {
  if (state.zoom === "fit") return fitScale();
  return Math.max(1, Math.min(+state.zoom, 64, Math.floor(16384 / Math.max(opened.w, opened.h))));
}
function versioned(url) {
  const v = opened.card.dataset.v;
  return v ? url + "?v=" + v : url;
}

function render() {
  const link = opened.link, channel = state.channel;
  const colour = ["rgb", "red", "green", "blue"].includes(channel) && link.dataset.rgb;
  const src = versioned(colour ? link.dataset.rgb : link.getAttribute("href"));
  if (big.getAttribute("src") !== src) big.src = src;
  big.className = ["alpha", "red", "green", "blue"].includes(channel) ? channel : "";
  view.dataset.over = state.over;
  const z = zoomNow();
  big.width = Math.max(1, Math.round(opened.w * z));
  big.height = Math.max(1, Math.round(opened.h * z));
  const grid = state.grid && z >= 4 && Number.isInteger(z);
  const line = "rgba(128,128,128,.7) 1px,transparent 1px";
  lines.style.backgroundImage = grid ? "linear-gradient(to right," + line + "),linear-gradient(" + line + ")" : "";
  lines.style.backgroundSize = grid ? z + "px " + z + "px" : "";
  gridBox.checked = state.grid;
  byId("vscale").textContent = opened.w + " x " + opened.h + " at " + (z >= 1 ? z + ":1" : Math.round(z * 100) + "%");
  for (const [name, seg] of Object.entries(segs)) {
    for (const b of seg.children) {
      const on = name === "zoom" ? b.dataset.value === state.zoom : name === "side" ? b.dataset.value === link.dataset.side : b.dataset.value === state[name];
      b.setAttribute("aria-pressed", on);
    }
  }
  remember();
}

function showPalette(strip) {
  palBox.hidden = !strip;
  palGrid.replaceChildren(...(strip ? [...strip.children].map(i => i.cloneNode()) : []));
  pick.textContent = strip ? "point at an entry for its index and colour" : "";
}

function open(link) {
  const {w, h} = factsOf(link);
  if (!(w > 0 && h > 0)) return false;
  const card = link.closest(".card"), side = link.dataset.side;
  opened = {link, card, w, h};
  unmark(card);
  byId("vname").textContent = card.dataset.name + (side ? " \u00b7 " + side : "");
  const sides = [...card.querySelectorAll("a.pic[data-side]")];
  segs.side.hidden = sides.length < 2;
  for (const b of segs.side.children) b.disabled = !sides.some(s => s.dataset.side === b.dataset.value);
  showPalette(card.querySelector(side ? '.pal[data-of="' + side + '"]' : ".pal"));
  view.hidden = false;
  render();
  return true;
}

function close() {
  view.hidden = true;
  opened = null;
  big.removeAttribute("src");
  remember();
}

function choose(name, value) {
  if (name === "side") {
    const link = opened.card.querySelector('a.pic[data-side="' + value + '"]');
    if (link) { const keep = {...state}; open(link); Object.assign(state, keep); render(); }
    return;
  }
  if (name !== "zoom") state[name] = value;
  else if (value === "fit" || value === "1") state.zoom = value;
  else {
    const z = zoomNow();
    state.zoom = String(value === "+" ? Math.floor(z) + 1 : Math.max(1, Math.ceil(z) - 1));
    if (+state.zoom > zoomNow()) state.zoom = String(zoomNow());
  }
  render();
}

function viewQuery(p) {
  if (!opened) return;
  p.set("open", opened.card.dataset.name);
  if (opened.link.dataset.side) p.set("side", opened.link.dataset.side);
  if (state.channel !== "rgba") p.set("channel", state.channel);
  if (state.over !== "checker") p.set("over", state.over);
  if (state.zoom !== "fit") p.set("zoom", state.zoom);
  if (state.grid) p.set("grid", "1");
}

// An entry's index and colour, as the palette grid and every strip show it on hover.
function entryText(swatch) {
  const index = [...swatch.parentNode.children].indexOf(swatch);
  const hex = swatch.style.getPropertyValue("--c").trim();
  const [r, g, b, a] = [1, 3, 5, 7].map(k => parseInt(hex.substr(k, 2), 16));
  return "index " + index + ": " + hex + " \u00b7 R " + r + " G " + g + " B " + b + " A " + a;
}
document.addEventListener("mouseover", event => {
  const swatch = event.target.closest(".pal i");
  if (!swatch) return;
  swatch.title = entryText(swatch);
  if (palBox.contains(swatch)) pick.textContent = swatch.title;
});
big.addEventListener("mousemove", event => {
  const z = big.width / opened.w;
  byId("vat").textContent = "x " + Math.floor(event.offsetX / z) + ", y " + Math.floor(event.offsetY / z);
});

// A click on a picture opens it in the view; a click on a palette strip opens or closes its
// grid.
document.addEventListener("click", event => {
  if (!view.hidden) {
    const button = event.target.closest(".seg button");
    if (button) choose(button.parentNode.dataset.view, button.dataset.value);
    else if (event.target === stage || event.target.id === "vclose") close();
    return;
  }
  const strip = event.target.closest(".pal");
  if (strip) {
    event.preventDefault();
    strip.classList.toggle("open");
    return;
  }
  const link = event.target.closest("main a[href]");
  if (!link || event.button || event.ctrlKey || event.metaKey || event.shiftKey) return;
  if (open(link)) event.preventDefault();
});
gridBox.addEventListener("change", () => { state.grid = gridBox.checked; render(); });
addEventListener("keydown", event => {
  if (view.hidden || event.target === box) return;
  const keys = {"Escape": () => close(), "+": () => choose("zoom", "+"), "=": () => choose("zoom", "+"),
    "-": () => choose("zoom", "-"), "0": () => choose("zoom", "1"), "f": () => choose("zoom", "fit"),
    "g": () => { state.grid = !state.grid; render(); }};
  if (keys[event.key]) keys[event.key]();
});
addEventListener("resize", () => { if (opened && state.zoom === "fit") render(); });

// Chromium loads every image of a page opened from disk, loading="lazy" or not: the thumbnails
// of later cards are named in data-src and given their src as their card comes near the window.
const near = new IntersectionObserver(entries => {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    for (const img of entry.target.querySelectorAll("img[data-src]")) img.src = img.dataset.src;
    near.unobserve(entry.target);
  }
}, {rootMargin: "1000px"});
for (const card of cards) if (card.querySelector("img[data-src]")) near.observe(card);
for (const chip of chips) {
  chip.addEventListener("click", () => {
    chip.setAttribute("aria-pressed", chip.getAttribute("aria-pressed") !== "true");
    show(false);
  });
}
box.addEventListener("input", () => show(false));
for (const control of [sort, group, bg, unchanged]) if (control) control.addEventListener("change", () => show(false));
show(true);

// A live page (one a watch keeps) re-reads live.js beside it four times a second: the cards changed
// since the page was written take their places, marked until the pointer passes over them or
// they are opened; the window's title counts them meanwhile.
const title = document.title;
let liveSerial = liveSince;
function marked() {
  const count = main.querySelectorAll(".card.fresh").length;
  document.title = (count ? "(" + count + " new) " : "") + title;
}
function unmark(card) {
  if (!card || !card.classList.contains("fresh")) return;
  card.classList.remove("fresh");
  marked();
}
function replaceCard(change) {
  const made = document.createElement("template");
  made.innerHTML = change.h;
  const card = made.content.firstElementChild;
  card.dataset.v = change.s;
  for (const img of card.querySelectorAll("img")) {
    if (img.dataset.src) img.dataset.src += "?v=" + change.s;
    else if (img.getAttribute("src")) img.src = img.getAttribute("src") + "?v=" + change.s;
  }
  card.classList.add("fresh");
  const old = cards.find(c => info.get(c).n === change.n);
  const f = Object.assign(change.f, {i: old ? info.get(old).i : cards.length});
  if (old) {
    old.replaceWith(card);
    cards[cards.indexOf(old)] = card;
    units[units.indexOf(old)] = card;
  } else {
    main.append(card);
    cards.push(card);
    units.push(card);
  }
  info.set(card, f);
  unitFacts.set(card, f);
  if (card.querySelector("img[data-src]")) near.observe(card);
  if (opened && opened.card === old) {
    const side = opened.link.dataset.side;
    open(side ? card.querySelector('a.pic[data-side="' + side + '"]') : card);
  }
}
function texbatchLive(serial, oldest, changes) {
  if (serial <= liveSerial) return;
  if (oldest > liveSerial + 1) return location.reload();
  for (const change of changes) if (change.s > liveSerial) replaceCard(change);
  liveSerial = serial;
  arranged = "";
  show(true);
  marked();
}
if (liveSince) {
  setInterval(() => {
    const script = document.createElement("script");
    script.src = "live.js?t=" + Date.now();
    script.onload = script.onerror = () => script.remove();
    document.head.append(script);
  }, 250);
  main.addEventListener("mouseover", event => unmark(event.target.closest(".card")));
}

// A view named in the address opens at once.
const named = cards.find(card => info.get(card).n === query.get("open"));
if (named) {
  const side = query.get("side");
  const link = named.matches("a[href]") ? named : named.querySelector('a.pic[data-side="' + (side || "after") + '"]') || named.querySelector("a.pic");
  for (const name of ["channel", "over"]) if (choices[name].includes(query.get(name))) state[name] = query.get(name);
  if (/^[1-9][0-9]?$/.test(query.get("zoom") || "")) state.zoom = query.get("zoom");
  state.grid = query.get("grid") === "1";
  if (link) open(link);
}
</script>
</body>
</html>
)js";

}  // namespace webpage
