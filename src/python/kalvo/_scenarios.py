"""Scenarios: one network solved under a list of changes, on this process or
on an executor (concurrent.futures, or a Dask cluster's)."""

import kalvo


class Outcome:
    """One scenario's outcome, which pickles: the nodes' and items' tables
    (pandas DataFrames, as Results gives them), the iterations and the
    warnings; or, for a scenario that failed, error (the kalvo.Error it
    raised) with the tables None."""

    __slots__ = ("nodes", "items", "iterations", "warnings", "error")

    def __init__(self, nodes=None, items=None, iterations=0, warnings=(), error=None):
        self.nodes, self.items, self.iterations, self.warnings, self.error = nodes, items, iterations, list(warnings), error

    def __getstate__(self):
        return (self.nodes, self.items, self.iterations, self.warnings, self.error)

    def __setstate__(self, state):
        self.nodes, self.items, self.iterations, self.warnings, self.error = state

    def __repr__(self):
        return f"<kalvo scenario outcome: {self.error!s}>" if self.error else f"<kalvo scenario outcome: {self.iterations} iterations>"


def apply(net, change):
    """Applies one scenario to net: a callable is called with the network;
    a dict {"nodes": {name: {field: value}}, "items": {...}, "liquid":
    {field: value}} sets those fields."""
    if callable(change):
        change(net)
        return
    for key in change:
        if key not in ("nodes", "items", "liquid"):
            raise ValueError(f"a scenario's key {key!r} is not nodes, items or liquid")
    if "liquid" in change:
        for field, value in change["liquid"].items():
            setattr(net.liquid, field, value)
    for table in ("nodes", "items"):
        records = getattr(net, table)
        for name, fields in change.get(table, {}).items():
            record = records[name]
            for field, value in fields.items():
                setattr(record, field, value)


def _run(text, change, options):
    """A scenario on its own copy of the network (text: its JSON), so that
    nothing is shared with another run."""
    net = kalvo.read(text)
    try:
        apply(net, change)
        import warnings

        with warnings.catch_warnings():
            warnings.simplefilter("ignore", kalvo.SolveWarning)
            results = net.solve(**options)
        return Outcome(results.nodes, results.items, results.iterations, results.warnings)
    except kalvo.Error as e:
        return Outcome(error=e)


def scenarios(net, changes, executor=None, **solve_options):
    """Solves net under each of changes (see apply: dicts of fields by name,
    or callables that change the network given them), each on its own copy,
    with solve's options. With executor (a concurrent.futures.Executor: a
    thread or process pool, or a Dask client's get_executor()) the
    scenarios run there; else one after the other here. Returns one Outcome
    per change, in order; a scenario that fails gives its error in the
    Outcome rather than stopping the others. Nothing is written to disk."""
    text = net.json()
    if executor is None:
        return [_run(text, change, solve_options) for change in changes]
    futures = [executor.submit(_run, text, change, solve_options) for change in changes]
    return [f.result() for f in futures]
