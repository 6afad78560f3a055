"""Networks solved at once by threads, scenarios on executors and on a Dask cluster."""

import concurrent.futures
import os

import pytest

import kalvo
from conftest import EXAMPLES


def demand(q):
    return {"nodes": {"J2": {"net_flow_gpm": q}}}


def serial(net, changes):
    out = []
    for change in changes:
        copy = net.copy()
        kalvo.apply(copy, change)
        out.append(copy.solve().json())
    return out


def test_threads_solve_different_networks_at_once_as_one_thread_does():
    names = ["LARGE.NET", "GRID.NET", "BIG.NET", "LOOP.NET"] * 4
    expected = {name: kalvo.read(EXAMPLES / name).solve().json() for name in set(names)}

    def solve_many(name):
        net = kalvo.read(EXAMPLES / name)
        return [net.solve().json() for _ in range(5)]

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for name, runs in zip(names, pool.map(solve_many, names)):
            assert runs == [expected[name]] * 5, name


def test_scenarios_on_threads_and_processes_equal_the_serial_run():
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    changes = [demand(q) for q in range(0, 400, 40)] + [{"items": {"P1": {"diameter_in": 0}}}]
    expected = serial(net, changes[:-1])
    here = kalvo.scenarios(net, changes)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        threads = kalvo.scenarios(net, changes, executor=pool)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        processes = kalvo.scenarios(net, changes, executor=pool)
    for outcomes in (here, threads, processes):
        assert [o.error for o in outcomes[:-1]] == [None] * len(expected)
        assert isinstance(outcomes[-1].error, kalvo.CompileError)
        assert "DIAMETER IS 0" in str(outcomes[-1].error)
        for outcome, json_text, change in zip(outcomes, expected, changes):
            solved = kalvo.read(EXAMPLES / "LOOP.NET")
            kalvo.apply(solved, change)
            results = solved.solve()
            assert outcome.nodes.equals(results.nodes) and outcome.items.equals(results.items)
            assert results.json() == json_text


@pytest.mark.skipif(os.environ.get("KALVO_SANITIZED") == "1",
                    reason="the Dask workers are uninstrumented Python processes; run in the normal build")
def test_two_hundred_scenarios_on_a_dask_cluster_equal_the_serial_run():
    distributed = pytest.importorskip("distributed")
    net = kalvo.read(EXAMPLES / "LOOP.NET")
    changes = [demand(q) for q in range(0, 400, 2)]
    expected = kalvo.scenarios(net, changes)
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        outcomes = kalvo.scenarios(net, changes, executor=client.get_executor())
    assert len(outcomes) == 200
    for got, want in zip(outcomes, expected):
        assert got.error is None and got.iterations == want.iterations
        assert got.nodes.equals(want.nodes) and got.items.equals(want.items)


def test_one_network_used_by_a_second_thread_during_its_solve_is_refused_not_raced():
    import threading

    net = kalvo.read(EXAMPLES / "BIG.NET")
    refused, stop = [], threading.Event()

    def poke():
        while not stop.is_set():
            try:
                net.nodes[next(iter(net.nodes))].elevation_ft = 1
            except RuntimeError as e:
                refused.append(str(e))

    poker = threading.Thread(target=poke)
    poker.start()
    try:
        for _ in range(20):
            net.solve()
    finally:
        stop.set()
        poker.join()
    assert all("being solved by another thread" in r for r in refused)
