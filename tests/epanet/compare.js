// Solves an INP file with the EPANET 2.2 engine of epanet-js and compares
// node pressures and item flows with KALVO's solution (the JSON of
// `kalvo solve --format json`): pressures within .01 psi, flows within
// .05 gpm + 1E-4 |Q|, every one. (Below D5 KALVO holds a pipe's friction at
// its value there where EPANET applies its transition and laminar laws, a law
// the INP file cannot match: the networks compared keep their pipes above.)
// KALVO's names are matched to the file's IDs by name, or through the
// substitutes the file lists in its comments.
//
//   node compare.js FILE.inp FILE.json
//
// Prints the largest differences; exit status 1 when a value is outside its
// tolerance or EPANET reports a problem.
"use strict";
const fs = require("fs");
const { Project, Workspace, NodeProperty, LinkProperty, CountType, NodeType, Option } = require("epanet-js");
const { EpanetEngine } = require("epanet-js/engines/v2.2");

const PRESSURE_TOL = 0.01;
const FLOW_TOL = 0.05;
const FLOW_REL = 1E-4;
const PSI_PER_FT = 0.4333;

async function main() {
  const [inpPath, jsonPath] = process.argv.slice(2);
  if (!inpPath || !jsonPath) {
    console.error("usage: node compare.js FILE.inp FILE.json");
    process.exit(2);
  }
  const kalvo = JSON.parse(fs.readFileSync(jsonPath, "utf8"));
  const inpText = fs.readFileSync(inpPath, "latin1");
  const nodeId = idsOf(inpText, "node"), linkId = idsOf(inpText, "link");
  const network = require("path").basename(jsonPath, ".json");
  // epanet-js reports EPANET's warnings (an unbalanced system, a pump that
  // cannot deliver its head ...) through console.warn: each one fails.
  const warnings = [];
  console.warn = (...args) => warnings.push(args.join(" "));
  const ws = new Workspace();
  // The engine reads its WebAssembly from the file given here (its own
  // lookup of the file takes the path for a URL under Node).
  const wasm = fs.readFileSync(require.resolve("epanet-js/engines/v2.2").replace(/index\.cjs$/, "EpanetEngine.wasm"));
  await ws.loadModuleVersion(() => EpanetEngine({ wasmBinary: wasm }));
  const model = new Project(ws);
  ws.writeFile("net.inp", fs.readFileSync(inpPath));
  model.open("net.inp", "net.rpt", "");
  model.solveH();
  if (warnings.length > 0) fail(`EPANET: ${warnings.join("; ")}`);

  const nodeCount = model.getCount(CountType.NodeCount);
  const linkCount = model.getCount(CountType.LinkCount);
  if (nodeCount !== kalvo.nodes.length || linkCount + countInOut(kalvo) !== kalvo.equipment.length) {
    fail(`counts differ: EPANET ${nodeCount} nodes, ${linkCount} links`);
  }
  const sg = model.getOption(Option.SpGravity);
  let worstP = { diff: 0 }, worstQ = { diff: 0, excess: -Infinity };
  let failures = 0;

  for (const node of kalvo.nodes) {
    node.id = nodeId(node.name);
    node.pressure = node.pressure_psig;
    const i = model.getNodeIndex(node.id);
    let p;
    if (model.getNodeType(i) === NodeType.Junction) {
      p = model.getNodeValue(i, NodeProperty.Pressure);
    } else {
      // EPANET gives a reservoir no pressure: its head above the elevation.
      p = (model.getNodeValue(i, NodeProperty.Head) - node.elevation_ft) * PSI_PER_FT * sg;
    }
    const diff = Math.abs(p - node.pressure);
    if (diff > worstP.diff) worstP = { diff, id: node.id, kalvo: node.pressure, epanet: p };
    if (diff > PRESSURE_TOL) {
      failures++;
      console.log(`pressure at ${node.id}: KALVO ${node.pressure} psig, EPANET ${p} psig`);
    }
  }
  for (const link of kalvo.equipment) {
    link.id = linkId(link.name);
    link.node = nodeId(link.down_node);
    link.flow = link.flow_gpm;
  }
  for (const link of kalvo.equipment) {
    let q;
    if (link.type === "inlet/outlet") {
      // An inlet/outlet is the reservoir at its node: EPANET's demand there is
      // the flow leaving the network (negative when it supplies).
      q = model.getNodeValue(model.getNodeIndex(link.node), NodeProperty.Demand);
    } else {
      q = model.getLinkValue(model.getLinkIndex(link.id), LinkProperty.Flow);
    }
    const diff = Math.abs(q - link.flow);
    const allowed = FLOW_TOL + FLOW_REL * Math.abs(link.flow);
    if (diff - allowed > worstQ.excess) worstQ = { diff, excess: diff - allowed, id: link.id, kalvo: link.flow, epanet: q };
    if (diff > allowed) {
      failures++;
      console.log(`flow in ${link.id}: KALVO ${link.flow} gpm, EPANET ${q} gpm`);
    }
  }
  let maxQ = 0;
  for (const link of kalvo.equipment) {
    const q = link.type === "inlet/outlet"
      ? model.getNodeValue(model.getNodeIndex(link.node), NodeProperty.Demand)
      : model.getLinkValue(model.getLinkIndex(link.id), LinkProperty.Flow);
    maxQ = Math.max(maxQ, Math.abs(q - link.flow));
  }
  model.close();
  console.log(`${network}: ${kalvo.nodes.length} nodes, ${kalvo.equipment.length} items; KALVO ` +
              (kalvo.converged ? "converged" : "stopped unconverged") +
              ` after ${kalvo.iterations} iterations, largest flow error ${kalvo.max_error_gpm} gpm`);
  console.log(`largest pressure difference ${worstP.diff.toExponential(3)} psi` + (worstP.id ? ` at ${worstP.id}` : ""));
  console.log(`largest flow difference ${maxQ.toExponential(3)} gpm` +
              (worstQ.id ? ` (closest to its tolerance: ${worstQ.id}, KALVO ${worstQ.kalvo}, EPANET ${worstQ.epanet})` : ""));
  if (failures > 0) fail(`${failures} values outside the tolerance`);
}

function countInOut(kalvo) {
  return kalvo.equipment.filter((l) => l.type === "inlet/outlet").length;
}

// The ID of a name: the substitute the file lists for it ('; node "NAME" ->
// ID', the name's other bytes as \xNN of code page 437), else the name.
// Names outside ASCII always have a substitute.
function idsOf(inpText, kind) {
  const subs = new Map();
  const re = new RegExp(`^; ${kind} "(.*)" -> (\\S+)$`, "gm");
  for (const m of inpText.matchAll(re)) subs.set(m[1], m[2]);
  return (name) => {
    const escaped = name.replace(/\\/g, "\\x5C").replace(/[^\x20-\x7e]/g, (c) => {
      const code = CP437_HIGH.indexOf(c);
      const byte = code >= 0 ? code + 0x80 : c.charCodeAt(0);
      return "\\x" + byte.toString(16).toUpperCase().padStart(2, "0");
    });
    return subs.get(escaped) ?? name;
  };
}

// The glyphs of code page 437's bytes 0x80..0xFF, as KALVO's JSON carries them.
const CP437_HIGH =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

function fail(text) {
  console.log(`FAILED: ${text}`);
  process.exit(1);
}

main().catch((e) => fail(e && e.message ? e.message : String(e)));
