"""Refusals and failures: the class, the command line's words, and what they name."""

import math

import pytest

import kalvo
from conftest import EXAMPLES, run_cli

LOOP = EXAMPLES / "LOOP.NET"


def cli_message(path, *args, command="check"):
    """The command line's message for a data file, without "kalvo: PATH: "."""
    _, _, err = run_cli(command, path, *args)
    line = err.strip().splitlines()[-1]
    return line[len(f"kalvo: {path}: "):]


# A change, and the line of LOOP.NET that makes the same data in a file.
RANGE_REFUSALS = [
    (("items", "P1", "diameter_in", 0), ('"P1","DISCH","J1",6,', '"P1","DISCH","J1",0,'), "P1", "DIAMETER"),
    (("items", "P2", "length_ft", -1), ('"P2","J1","J2",3,1200,', '"P2","J1","J2",3,-1200,'), "P2", "LENGTH"),
    (("items", "PUMP1", "rated_flow_gpm", 0), (",55,200,3", ",55,0,3"), "PUMP1", None),
    (("items", "V1", "cv", -25), ('"V1","J3","J4",25,', '"V1","J3","J4",-25,'), "V1", None),
    (("liquid", None, "density_lb_ft3", 0), (",62.37,", ",0,"), "", "DENSITY"),
]


@pytest.mark.parametrize("change, edit, name, field", RANGE_REFUSALS)
def test_a_value_out_of_range_is_refused_at_once_in_the_compilers_words(tmp_path, change, edit, name, field):
    table, record, key, value = change
    path = tmp_path / "bad.NET"
    path.write_text(LOOP.read_text().replace(*edit, 1))
    expected = cli_message(path)
    net = kalvo.read(LOOP)
    before = net.json()
    target = net.liquid if table == "liquid" else getattr(net, table)[record]
    with pytest.raises(kalvo.CompileError) as refused:
        setattr(target, key, value)
    assert str(refused.value) == expected
    assert (refused.value.name or "") == name
    if field:
        assert refused.value.field == field
    assert net.json() == before  # nothing changed


def test_records_that_cannot_be_read_are_data_errors_naming_the_field():
    net = kalvo.read(LOOP)
    cases = [
        (lambda: net.add("pipe", "PX", "J1", "J2", diameter_in=2, length_ft=10), "relative_roughness",
         "missing"),
        (lambda: net.add("widget", "WX", "J1", "J2"), "type", "not pipe"),
        (lambda: setattr(net.items["P1"], "diameter_in", "six"), "diameter_in", "not a number"),
        (lambda: net.add_node("JX", elevation_ft=math.inf), "elevation_ft", "not a finite number"),
        (lambda: setattr(net.nodes["J1"], "net_flow_gpm", math.nan), "net_flow_gpm", "not a finite number"),
        (lambda: setattr(net.liquid, "viscosity_cp", None), "viscosity_cp", "not a number"),
    ]
    before = net.json()
    for act, field, words in cases:
        with pytest.raises(kalvo.DataError) as refused:
            act()
        assert refused.value.field == field, str(refused.value)
        assert words in str(refused.value)
    assert net.json() == before


def test_names_used_twice_and_empty_ends_are_refused_in_the_compilers_words(tmp_path):
    net = kalvo.read(LOOP)
    path = tmp_path / "twice.NET"
    text = LOOP.read_text()
    path.write_text(text.replace('"P2","J1","J2"', '"P1","J1","J2"'))
    with pytest.raises(kalvo.CompileError) as twice:
        net.add_pipe("P1", "J1", "J2", diameter_in=1, length_ft=1, relative_roughness=0)
    assert str(twice.value) == cli_message(path)
    with pytest.raises(kalvo.CompileError) as twice:
        net.items["P2"].name = "P1"
    assert str(twice.value) == cli_message(path)
    path.write_text(text.replace('"P2","J1","J2"', '"P2","","J2"'))
    with pytest.raises(kalvo.CompileError) as empty:
        net.items["P2"].up_node = ""
    assert str(empty.value) == cli_message(path)
    with pytest.raises(kalvo.CompileError):
        net.add_node("J1")


def test_a_network_that_does_not_compile_raises_compile_error_on_solve(tmp_path):
    net = kalvo.read(LOOP)
    for name in ("SUPPLY", "OUT1", "OUT2"):
        del net.items[name]
    path = tmp_path / "closed.NET"
    net.write(path)
    with pytest.raises(kalvo.CompileError) as refused:
        net.solve()
    assert str(refused.value) == cli_message(path)
    with pytest.raises(kalvo.CompileError):
        kalvo.Network().solve()


def test_a_run_that_does_not_converge_raises_solve_error_naming_the_node():
    net = kalvo.read(LOOP)
    with pytest.raises(kalvo.SolveError) as failed:
        net.solve(max_iterations=3)
    assert str(failed.value) == cli_message(LOOP, "--max-iterations", "3", command="solve")
    assert failed.value.node == "J3" and failed.value.node in str(failed.value)
    assert failed.value.results is not None and not failed.value.results.converged
    assert len(failed.value.results.nodes) == 7
    # The network is solved again afterwards as if nothing happened.
    _, out, _ = run_cli("solve", LOOP, "--format", "json")
    assert net.solve().json() == out


def test_an_arithmetic_failure_names_the_item(tmp_path):
    net = kalvo.read(LOOP)
    net.items["P2"].length_ft = 0
    path = tmp_path / "zero.NET"
    net.write(path)
    with pytest.raises(kalvo.SolveError) as failed:
        net.solve()
    assert str(failed.value) == cli_message(path, command="solve")
    assert failed.value.item == "P2"


@pytest.mark.parametrize("text, line, field", [
    ('10,7,3,5,1,1,1,62.37,1.12,"Water"\n"SUPPLY","","SUCT",20,0,0,0\n', 3, "D5"),
    ('{"liquid": 3}', None, "liquid"),
    ('{"liquid": {"name": "W", "density_lb_ft3": 62, "viscosity_cp": 1}, "nodes": [{"name": 4}], "equipment": []}',
     None, "nodes[0].name"),
])
def test_damaged_files_are_data_errors_with_the_command_lines_message(tmp_path, text, line, field):
    path = tmp_path / "damaged.NET"
    path.write_text(text)
    with pytest.raises(kalvo.DataError) as damaged:
        kalvo.read(path)
    _, _, err = run_cli("check", path)
    assert f"kalvo: {damaged.value}" == err.strip()
    assert damaged.value.line == line and damaged.value.field == field


def test_a_missing_file_is_a_data_error(tmp_path):
    with pytest.raises(kalvo.DataError) as missing:
        kalvo.read(tmp_path / "none.NET")
    _, _, err = run_cli("check", tmp_path / "none.NET")
    assert f"kalvo: {missing.value}" == err.strip()


@pytest.mark.parametrize("options", [{"tolerance": 0}, {"tolerance": math.nan}, {"pressure_tolerance": -1},
                                     {"max_iterations": 0}, {"method": "fast"}, {"units": "metric"}])
def test_bad_solve_options_are_value_errors(options):
    with pytest.raises(ValueError):
        kalvo.read(LOOP).solve(**options)


def test_random_values_of_every_field_are_taken_or_refused_leaving_the_network_whole():
    import random

    rng = random.Random(35)
    values = [0, -1, 1e308, -1e-308, 7.5, "", "x" * 300, "J\u00e9", "\u4e00", None, True, [], {}, math.inf,
              math.nan, 2**70, "J1", "P1"]
    net = kalvo.read(LOOP)
    targets = [(net.items, name) for name in net.items] + [(net.nodes, name) for name in net.nodes]
    for _ in range(400):
        records, name = rng.choice(targets)
        if name not in records:
            continue
        record = records[name]
        key = rng.choice(list(record.as_dict()))
        value = rng.choice(values)
        before = net.json()
        try:
            setattr(record, key, value)
        except (kalvo.Error, AttributeError, TypeError):
            assert net.json() == before, (name, key, value)
            continue
        if key == "name":
            targets = [(net.items, n) for n in net.items] + [(net.nodes, n) for n in net.nodes]
        kalvo.read(net.json())  # what was taken reads back
    try:
        net.solve()
    except kalvo.Error:
        pass


def test_names_beyond_ascii_are_carried_as_code_page_437_and_named_in_errors():
    net = kalvo.read(LOOP)
    net.items["P1"].name = "P\u00e9"
    with pytest.raises(kalvo.CompileError) as refused:
        net.items["P\u00e9"].diameter_in = -1
    assert refused.value.name == "P\u00e9" and str(refused.value) == "PIPE P\u00e9 DIAMETER IS NEGATIVE"
    with pytest.raises(kalvo.DataError):
        net.items["P2"].name = "P\u4e00"  # no such character in the code page
    assert kalvo.read(net.json()).json() == net.json()
