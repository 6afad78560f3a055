"""Results as DataFrames and arrays, held against the JSON; warnings; drawing."""

import json
import math
import warnings

import numpy as np
import pytest

import kalvo
from conftest import EXAMPLES, run_cli


def same(a, b):
    return (a is None and isinstance(b, float) and math.isnan(b)) or a == b


@pytest.mark.parametrize("name, units", [("LOOP.NET", "us"), ("LARGE.NET", "si"), ("GRID.NET", "us")])
def test_every_column_is_the_jsons(name, units):
    results = kalvo.read(EXAMPLES / name).solve(units=units)
    doc = json.loads(results.json())
    for table, rows in (("nodes", doc["nodes"]), ("items", doc["equipment"])):
        frame = getattr(results, table)
        assert list(frame.index) == [r["name"] for r in rows]
        keys = list(dict.fromkeys(k for r in rows for k in r if k != "name"))
        assert list(frame.columns) == keys
        for key in keys:
            column = results.array(key, table=table)
            for k, row in enumerate(rows):
                assert same(row.get(key), column[k]), (table, key, k)
                assert same(row.get(key), frame[key].iloc[k]), (table, key, k)
    details = results.details
    assert {k: details[k] for k in details} == {k: v for k, v in doc.items() if k not in ("nodes", "equipment")}
    assert results.iterations == doc["iterations"] and results.converged


def test_arrays_are_read_only_views_kept_alive_by_nothing_else():
    results = kalvo.read(EXAMPLES / "LOOP.NET").solve()
    flows = results.array("flow_gpm")
    assert flows.dtype == np.float64 and not flows.flags.writeable and not flows.flags.owndata
    assert np.shares_memory(flows, results.array("flow_gpm"))
    with pytest.raises(ValueError):
        flows[0] = 1
    assert results.array("fixed").dtype == np.bool_
    assert results.array("type")[0] in ("pump", "pipe", "valve", "inlet/outlet")
    expected = list(flows)
    del results
    assert list(flows) == expected  # the array keeps its solution
    with pytest.raises(KeyError):
        kalvo.read(EXAMPLES / "LOOP.NET").solve().array("name")  # both tables have it
    with pytest.raises(KeyError):
        kalvo.read(EXAMPLES / "LOOP.NET").solve().array("no_such_column")


def test_warnings_are_the_command_lines_and_issued_as_python_warnings(tmp_path):
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    net.nodes["J2"].net_flow_gpm = -900  # the pump runs beyond its curve, backwards
    path = tmp_path / "warned.NET"
    net.write(path)
    _, _, err = run_cli("solve", path)
    expected = [line.split(": warning: ", 1)[1] for line in err.splitlines() if ": warning: " in line]
    assert expected, err
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        results = net.solve()
    assert results.warnings == expected
    assert [str(w.message) for w in caught if w.category is kalvo.SolveWarning] == expected


@pytest.mark.parametrize("fmt, start", [("svg", b"<?xml"), ("pdf", b"%PDF"), ("html", b"<!DOCTYPE html>")])
def test_drawings_are_written_with_and_without_a_solution(tmp_path, fmt, start):
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    results = net.solve()
    plain, solved = tmp_path / f"plain.{fmt}", tmp_path / f"solved.{fmt}"
    net.draw(plain)
    net.draw(solved, solved=results)
    assert plain.read_bytes().startswith(start) and solved.read_bytes().startswith(start)
    assert solved.read_bytes() != plain.read_bytes()
    _, drawn, _ = run_cli("draw", EXAMPLES / "LOOP.NET", "--solve", "--format", fmt)
    if fmt == "svg":  # the solution's flows as the command line draws them
        assert "281.7" in drawn and "281.7" in solved.read_text() and "281.7" not in plain.read_text()


@pytest.mark.parametrize("fmt", ["net", "json", "inp"])
def test_written_files_are_exports_bytes(tmp_path, fmt):
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    path = tmp_path / f"loop.{fmt}"
    net.write(path)
    _, out, _ = run_cli("export", EXAMPLES / "LOOP.NET", "--to", fmt)
    assert path.read_bytes() == out.encode()
    if fmt != "inp":
        assert kalvo.read(path).json() == net.json()


def test_a_file_that_cannot_be_written_is_an_os_error(tmp_path):
    with pytest.raises(OSError):
        kalvo.read(EXAMPLES / "LOOP.NET").write(tmp_path / "no" / "such" / "dir.json")
    with pytest.raises(ValueError):
        kalvo.read(EXAMPLES / "LOOP.NET").write(tmp_path / "loop.txt")


def test_every_public_name_has_a_docstring():
    assert kalvo.__doc__ and "import kalvo" in kalvo.__doc__
    for name in kalvo.__all__:
        thing = getattr(kalvo, name)
        assert thing.__doc__, name
        for member, value in vars(thing).items() if isinstance(thing, type) else ():
            if not member.startswith("_") and (callable(value) or isinstance(value, property)):
                assert value.__doc__, f"{name}.{member}"


# A small INP file in a flow unit of its own: LPS (SI) or MGD (US).
def _inp(unit):
    return f"""[JUNCTIONS]
J1 10 2
J2 12 3
[RESERVOIRS]
R1 60
[PIPES]
P1 R1 J1 500 150 0.1 0 Open
P2 J1 J2 400 100 0.1 0 Open
[OPTIONS]
UNITS {unit}
HEADLOSS D-W
[END]
"""


@pytest.mark.parametrize("unit, system, flow", [("LPS", "si", "flow_m3h"), ("MGD", "us", "flow_gpm")])
def test_an_inp_networks_results_are_in_the_files_system_unless_told(tmp_path, unit, system, flow):
    inp = tmp_path / "net.inp"
    inp.write_text(_inp(unit))
    # The JSON network exported from it keeps the file's flow unit.
    status, exported, _ = run_cli("export", inp, "--to", "json")
    assert status == 0 and json.loads(exported)["inp_flow_unit"] == unit
    (tmp_path / "net.json").write_text(exported)
    for path in (inp, tmp_path / "net.json"):
        _, out, _ = run_cli("solve", path, "--format", "json")
        results = kalvo.read(path).solve()
        assert results.units == system
        assert flow in results.items.columns
        assert list(results.array(flow)) == [e[flow] for e in json.loads(out)["equipment"]]
        for chosen, key in (("us", "flow_gpm"), ("si", "flow_m3h")):
            told = kalvo.read(path).solve(units=chosen)
            _, out, _ = run_cli("solve", path, "--format", "json", "--units", chosen)
            assert told.units == chosen and list(told.array(key)) == [e[key] for e in json.loads(out)["equipment"]]
    # The drawing takes the same units as the results by default.
    net = kalvo.read(inp)
    net.draw(tmp_path / "net.svg", solved=net.solve())
    _, drawn, _ = run_cli("draw", inp, "--solve")
    pressure = "kPa" if system == "si" else "psig"
    assert pressure in (tmp_path / "net.svg").read_text() and pressure in drawn
    assert kalvo.read(EXAMPLES / "LOOP.NET").solve().units == "us"
    with pytest.raises(ValueError):
        kalvo.read(inp).solve(units="metric")


def test_compile_warnings_are_the_command_lines(tmp_path):
    # C is a dead end that delivers a flow (a branch's end, not warned of on
    # the error stream), E one that delivers none.
    doc = {
        "liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
        "nodes": [{"name": n, "elevation_ft": 0, "net_flow_gpm": q} for n, q in (("A", 0), ("B", 0), ("C", 20), ("E", 0))],
        "equipment": [{"name": "S", "type": "inlet/outlet", "up_node": "", "down_node": "A", "pressure_psig": 50}]
        + [{"name": name, "type": "pipe", "up_node": up, "down_node": down, "diameter_in": 4, "length_ft": 100,
            "relative_roughness": 0.0003} for name, up, down in (("P1", "A", "B"), ("P2", "B", "C"), ("P3", "B", "E"))],
    }
    path = tmp_path / "dead.json"
    path.write_text(json.dumps(doc))
    _, _, err = run_cli("solve", path)
    prefix = f"kalvo: {path}: "
    lines = [line[len(prefix):] for line in err.splitlines() if line.startswith(prefix)]
    compiled = [line for line in lines if not line.startswith("warning: ")]
    solved = [line[len("warning: "):] for line in lines if line.startswith("warning: ")]
    assert compiled == ["NODE E HAS ONLY ONE ITEM"], err
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        results = kalvo.read(path).solve()
    assert results.compile_messages == compiled and results.warnings == solved
    assert [str(w.message) for w in caught if w.category is kalvo.SolveWarning] == compiled + solved
