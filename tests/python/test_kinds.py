"""Every kind of item the JSON network holds, built in code, solved, drawn
and written as the command line does it."""

import json
import warnings

import pytest

import kalvo
from conftest import cli_solve_json, run_cli


def build_every_kind(liquid_last=False):
    """A network with an item of every kind, a tank by its level, a
    reservoir by its head and a nozzle; the liquid set first or last."""
    net = kalvo.Network()
    if not liquid_last:
        net.set_liquid("Water", 62.37, 1.12)
    for name, elevation in [("S", 5), ("A", 0), ("B", 0), ("C", 0), ("C2", 2), ("D", 0), ("E", 0), ("H", 0),
                            ("K", 3)]:
        net.add_node(name, elevation_ft=elevation)
    net.add_node("G", net_flow_gpm=50)
    net.nodes["C2"].emitter_k = 2.0
    net.add("inlet/outlet", "RES", "", "S", head_ft=25)
    net.add("inlet/outlet", "TANK", "", "K", level_ft=30, surface_pressure_psig=2)
    net.add("inlet/outlet", "OUT", "", "H", pressure_psig=0)
    net.add("curve_pump", "PU1", "S", "A", curve=[[0, 200], [1000, 160], [2000, 60]], speed=0.9,
            npsh_required_ft=12)
    net.add("pump", "PU2", "A", "K", shutoff_rise_psi=30, rise_50_psi=28, rise_100_psi=24, rise_150_psi=15,
            rated_flow_gpm=100, efficiency=0.7)
    net.add("pipe", "P1", "A", "B", diameter_in=6, length_ft=400, relative_roughness=0.0003, minor_loss_k=0.5,
            fittings={"elbow_90": 4})
    net.add("pipe", "P2", "B", "C2", diameter_in=2, length_ft=40, relative_roughness=0.0005)
    net.items["P2"].check_valve = True
    net.add("tcv", "T1", "B", "C", diameter_in=4, k=12)
    net.add("valve", "V1", "C", "C2", cv=40)
    net.add("prv", "R1", "C", "D", diameter_in=4, setting_psig=40)
    net.add("pbv", "B1", "D", "E", diameter_in=4, setting_psi=3)
    net.add("fcv", "F1", "E", "G", diameter_in=4, setting_gpm=50)
    net.add("psv", "S1", "A", "H", diameter_in=4, setting_psig=20)
    net.add("gpv", "GP1", "B", "H", diameter_in=3, curve=[[0, 0], [200, 8], [600, 40]])
    if liquid_last:
        net.set_liquid("Water", 62.37, 1.12)
    return net


def solve_quietly(net, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kalvo.SolveWarning)
        return net.solve(**options)


@pytest.mark.parametrize("liquid_last", [False, True])
@pytest.mark.parametrize("units", ["us", "si"])
def test_every_kind_solves_as_the_command_line_solves_its_json(tmp_path, liquid_last, units):
    net = build_every_kind(liquid_last)
    assert {item.type for item in map(net.items.__getitem__, net.items)} == set(kalvo.KINDS)
    path = tmp_path / "every.json"
    net.write(path)
    status, expected, _ = cli_solve_json(path, "--units", units)
    assert status == 0, expected["error"]
    results = solve_quietly(net, units=units)
    assert json.loads(results.json()) == expected
    # The tank's and the reservoir's pressures are those of the liquid
    # (62.37 lb/ft3), whenever it was set.
    pressure = "pressure_psig" if units == "us" else "pressure_kpa"
    assert results.nodes.loc["K", pressure] == pytest.approx(expected_pressure(expected, "K"))
    if units == "us":
        assert results.nodes.loc["K", "pressure_psig"] == pytest.approx(30 * 62.37 / 144 + 2)
        assert results.nodes.loc["S", "pressure_psig"] == pytest.approx(20 * 62.37 / 144)


def expected_pressure(doc, name):
    node = next(n for n in doc["nodes"] if n["name"] == name)
    return node.get("pressure_psig", node.get("pressure_kpa"))


def test_every_kinds_results_are_in_the_tables():
    results = solve_quietly(build_every_kind())
    items = results.items
    assert set(items["type"]) == set(kalvo.KINDS)
    assert items.loc["R1", "setting_psig"] == 40 and items.loc["F1", "setting_gpm"] == 50
    assert items.loc["F1", "status"] == "active" and items.loc["F1", "why"] == "holding its setting"
    assert items.loc["PU2", "brake_hp"] != 0 and items.loc["PU1", "npsh_available_ft"] > 0
    assert items.loc["TANK", "level_ft"] == 30 and items.loc["RES", "head_ft"] == 25
    assert results.nodes.loc["C2", "emitter_flow_gpm"] > 0
    assert list(results.array("why")) == list(items["why"])


def test_a_reservoir_and_a_tank_follow_a_later_change_of_the_liquid_or_the_node():
    net = build_every_kind()
    net.set_liquid(density_lb_ft3=2 * 62.37)
    net.nodes["S"].elevation_ft = 15
    net.items["TANK"].level_ft = 10
    results = solve_quietly(net)
    assert results.nodes.loc["S", "pressure_psig"] == pytest.approx(10 * 2 * 62.37 / 144)
    assert results.nodes.loc["K", "pressure_psig"] == pytest.approx(10 * 2 * 62.37 / 144 + 2)


@pytest.mark.parametrize("table, name, key, value", [
    ("items", "P1", "check_valve", True),
    ("items", "PU1", "efficiency", [[0, 0.5], [800, 0.8]]),
    ("items", "R1", "open_k", 0.5),
    ("items", "R1", "status", "closed"),
    ("nodes", "A", "emitter_k", 1.5),
])
def test_a_field_the_record_leaves_out_is_set_where_its_kind_takes_it(table, name, key, value):
    net = build_every_kind()
    record = getattr(net, table)[name]
    assert key not in record.as_dict()
    setattr(record, key, value)
    assert getattr(record, key) == value


@pytest.mark.parametrize("table, name, key", [("items", "P1", "speed"), ("items", "T1", "setting_psig"),
                                              ("nodes", "A", "hw_c")])
def test_a_field_its_kind_does_not_take_is_an_attribute_error(table, name, key):
    net = build_every_kind()
    before = net.json()
    with pytest.raises(AttributeError, match=key):
        setattr(getattr(net, table)[name], key, 1)
    assert net.json() == before


def test_a_bad_value_of_a_field_left_out_is_a_data_error():
    net = build_every_kind()
    with pytest.raises(kalvo.DataError) as caught:
        net.items["P1"].check_valve = 3
    assert caught.value.field == "check_valve"


@pytest.mark.parametrize("fmt", ["svg", "html"])
def test_every_kind_is_drawn_as_the_command_line_draws_it(tmp_path, fmt):
    net = build_every_kind()
    path = tmp_path / "every.json"
    net.write(path)
    results = solve_quietly(net)
    drawn = tmp_path / f"module.{fmt}"
    net.draw(drawn, results)
    status, _, _ = run_cli("draw", path, "--solve", "--format", fmt, "-o", tmp_path / f"cli.{fmt}")
    assert status == 0
    # The title is the output's path; the rest is the same drawing.
    ours = drawn.read_text().replace(str(drawn), "TITLE")
    theirs = (tmp_path / f"cli.{fmt}").read_text().replace(path.name, "TITLE")
    assert ours == theirs
