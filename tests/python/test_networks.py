"""Networks read, built in code and solved to the command line's numbers."""

import json
import pickle

import pytest

import kalvo
from conftest import EXAMPLES, cli_solve_json, run_cli

EXAMPLE_FILES = sorted(p.name for p in EXAMPLES.glob("*.NET"))


@pytest.mark.parametrize("name", EXAMPLE_FILES)
def test_every_example_reads_and_solves_to_the_command_lines_json(name):
    path = EXAMPLES / name
    net = kalvo.read(path)
    status, _, _ = run_cli("check", path)
    _, expected, _ = cli_solve_json(path)
    if status != 0:
        with pytest.raises(kalvo.Error):
            net.solve()
        return
    results = net.solve()
    assert json.loads(results.json()) == expected
    status, out, _ = run_cli("solve", path, "--format", "json")
    assert results.json() == out


@pytest.mark.parametrize("name", EXAMPLE_FILES)
def test_text_json_text_and_bytes_read_as_the_file(name):
    path = EXAMPLES / name
    net = kalvo.read(path)
    _, exported, _ = run_cli("export", path, "--to", "json")
    assert net.json() == exported
    assert kalvo.read(exported).json() == exported
    assert kalvo.read(path.read_bytes()).json() == exported
    assert kalvo.read(path.read_text(encoding="latin-1")).json() == exported
    assert pickle.loads(pickle.dumps(net)).json() == exported


def test_a_path_without_its_extension_is_found_as_the_command_line_finds_it():
    assert kalvo.read(str(EXAMPLES / "loop")).json() == kalvo.read(EXAMPLES / "LOOP.NET").json()


def build_loop():
    """LOOP.NET built record by record in its file's order."""
    net = kalvo.Network()
    net.set_liquid(name="Water", density_lb_ft3=62.37, viscosity_cp=1.12)
    net.add_inlet_outlet("SUPPLY", "SUCT", pressure_psig=20)
    net.add_pump("PUMP1", "SUCT", "DISCH", block_pressure_psia=100, pressure_50_psia=95, pressure_100_psia=80,
                 pressure_150_psia=55, rated_flow_gpm=200)
    # The file holds roughness over 12; the JSON network's key is 12 times it.
    for name, up, down, d, length, e in [("P1", "DISCH", "J1", 6, 500, .000025), ("P2", "J1", "J2", 3, 1200, .00005),
                                         ("P3", "J1", "J3", 6, 400, .000025), ("P4", "J3", "J2", 4, 300, .0000375),
                                         ("P5", "J2", "J5", 2, 300, .000075)]:
        net.add_pipe(name, up, down, diameter_in=d, length_ft=length, relative_roughness=12 * e)
    net.add("valve", "V1", "J3", "J4", cv=25)
    net.add("inlet/outlet", "OUT1", down_node="J4", pressure_psig=45)
    net.add_inlet_outlet("OUT2", "J5", pressure_psig=50)
    for name, elevation, flow in [("SUCT", 0, 0), ("DISCH", 0, 0), ("J1", 10, 0), ("J2", 15, 60), ("J3", 12, 0),
                                  ("J4", 5, 0), ("J5", 20, 0)]:
        net.add_node(name, elevation_ft=elevation, net_flow_gpm=flow)
    return net


def test_loop_built_in_code_is_the_file_and_solves_to_its_numbers_exactly(tmp_path):
    net = build_loop()
    assert net.json() == kalvo.read(EXAMPLES / "LOOP.NET").json()
    # Written as a data file, the same bytes as the example.
    net.write(tmp_path / "built.NET")
    assert (tmp_path / "built.NET").read_bytes() == (EXAMPLES / "LOOP.NET").read_bytes()
    _, out, _ = run_cli("solve", EXAMPLES / "LOOP.NET", "--format", "json")
    assert net.solve().json() == out


def test_a_solve_leaves_the_records_as_given(tmp_path):
    # A pipe's working D4 and D5 stay with the run: the data file written
    # after a solve holds what was read.
    # (The records come out in compiled order, so they are compared by name.)
    def by_name(records):
        return sorted(records, key=lambda r: r["name"])

    net = kalvo.read(EXAMPLES / "LOOP.NET")
    before = by_name(json.loads(net.json())["equipment"])
    net.solve()
    assert by_name(json.loads(net.json())["equipment"]) == before
    assert "D4" not in net.items["P1"].as_dict() and "D5" not in net.items["P1"].as_dict()
    net.write(tmp_path / "solved.NET")
    solved = (tmp_path / "solved.NET").read_text().splitlines()
    given = (EXAMPLES / "LOOP.NET").read_text().splitlines()
    assert sorted(solved[1:11]) == sorted(given[1:11])  # the ten equipment lines


def rename_j3(net):
    net.nodes["J3"].name = "J3B"
    net.items["P3"].down_node = "J3B"
    net.items["P4"].up_node = "J3B"
    net.items["V1"].up_node = "J3B"


@pytest.mark.parametrize("units", ["us", "si"])
def test_a_network_changed_and_solved_again_gives_what_its_file_gives(tmp_path, units):
    # Values only (the compiled form kept), then the topology (compiled again).
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    net.solve(units=units)
    steps = [
        lambda n: setattr(n.nodes["J2"], "net_flow_gpm", 75),
        lambda n: setattr(n.items["P1"], "diameter_in", 8),
        lambda n: setattr(n.liquid, "density_lb_ft3", 60),
        lambda n: setattr(n.items["V1"], "cv", 10.5),
        lambda n: n.add_pipe("P6", "J1", "J5", diameter_in=2, length_ft=900, relative_roughness=.0009),
        lambda n: setattr(n.items["P6"], "down_node", "J2"),
        lambda n: n.items.__delitem__("P6"),
        rename_j3,
    ]
    for k, step in enumerate(steps):
        step(net)
        path = tmp_path / f"step{k}.NET"
        net.write(path)
        _, out, _ = run_cli("solve", path, "--format", "json", "--units", units)
        assert net.solve(units=units).json() == out, f"step {k}"


def test_records_read_as_attributes_and_as_dicts():
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    assert net.items["P2"].diameter_in == 3
    assert net.items["V1"].type == "valve"
    assert net.nodes["J2"].as_dict() == {"name": "J2", "elevation_ft": 15.0, "net_flow_gpm": 60.0}
    assert net.liquid.name == "Water"
    assert list(net.nodes) == ["SUCT", "DISCH", "J1", "J2", "J3", "J4", "J5"]
    assert "P5" in net.items and "P9" not in net.items and len(net.items) == 10
    with pytest.raises(KeyError):
        net.items["P9"]
    with pytest.raises(AttributeError):
        net.items["P1"].diameter  # not a field of a pipe
    with pytest.raises(AttributeError):
        net.items["P1"].diamter_in = 3
    del net.items["P5"]
    assert "P5" not in net.items and len(net.items) == 9


def test_results_stay_as_solved_when_the_network_changes():
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    first = net.solve()
    before = first.json()
    flows = first.array("flow_gpm")
    net.nodes["J2"].net_flow_gpm = 120
    second = net.solve()
    assert first.json() == before
    assert list(first.array("flow_gpm")) == list(flows)
    assert second.json() != before
