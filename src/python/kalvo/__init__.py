"""KALVO from Python: liquid piping networks read or built, changed and solved.

A first use:

    import kalvo
    net = kalvo.read("examples/LOOP.NET")
    net.nodes["J2"].net_flow_gpm = 75
    results = net.solve()
    print(results.nodes["pressure_psig"])

read() reads a data file (.NET), a JSON network, an INP file or their text
(the results of an INP file's network are in its own units, unless solve
is told units="us" or "si"); Network()
builds one in code. A network's nodes and items (net.nodes, net.items) have
the JSON network's fields as attributes; every change is checked as the
compiler checks it, at once. solve() returns Results: the command line's
JSON results as pandas DataFrames (Results.nodes, Results.items) and
read-only NumPy arrays (Results.array). scenarios() runs a list of changes
over a network on a concurrent.futures executor, a Dask cluster's too.

Failures raise the subclasses of Error with the command line's messages:
DataError (a file or a field that cannot be read), CompileError (the
compiler's refusal), SolveError (a run that did not converge).
"""

import json as _json
import math as _math
import os as _os
import warnings as _warnings

from . import _kalvo

__all__ = [
    "read", "Network", "Results", "scenarios", "Error", "DataError", "CompileError", "SolveError",
    "SolveWarning", "Outcome", "apply", "KINDS",
]


class Error(Exception):
    """A failure of KALVO; str() is the command line's message."""

    @property
    def message(self):
        """The message, as the command line words it."""
        return self.args[0] if self.args else ""


class DataError(Error):
    """A network that cannot be read: a damaged file, a field that is missing
    or not a number. line is the file's line where the reader knows it,
    field the field's name (a JSON key) where it knows that."""

    line = None
    field = None


class CompileError(Error):
    """The compiler's refusal: a value outside its range, a name missing or
    used twice, a network that does not hang together. name is the item or
    node it names, field the field's words where a value is refused."""

    name = None
    field = None


class SolveError(Error):
    """A solve that did not reach its tolerance, or could not start. node and
    item name what the message names; results holds the flows and pressures
    where the run got as far as them (Results), else None."""

    node = None
    item = None
    results = None


class SolveWarning(UserWarning):
    """A warning about a solution (a pump beyond its curve, a backward flow),
    or a compiler's warning about the network."""


_kalvo.set_error_classes(DataError, CompileError, SolveError)

DEFAULT_TOLERANCE = _kalvo.DEFAULT_TOLERANCE
DEFAULT_PRESSURE_TOLERANCE = _kalvo.DEFAULT_PRESSURE_TOLERANCE
DEFAULT_MAX_ITERATIONS = _kalvo.DEFAULT_MAX_ITERATIONS
# The kinds of item, by the JSON network's type words.
KINDS = tuple(_kalvo.KINDS)

# The formats a network is written in, by the file's extension.
_WRITE_FORMATS = {".net": "net", ".json": "json", ".inp": "inp"}
_DRAW_FORMATS = {".svg": "svg", ".pdf": "pdf", ".html": "html"}


def read(path_or_text):
    """Reads a network: a path (str or os.PathLike; ".NET" is added when
    the name without it names no file, as the command line finds files) or
    the text of a network itself (str with a line break or starting with
    "{", or bytes). Data files and JSON networks are told apart as the
    command line tells them. Raises DataError with the command line's
    message when the file cannot be read or holds no network."""
    if isinstance(path_or_text, (bytes, bytearray)):
        return Network._of(_kalvo.Model.parse(bytes(path_or_text), "text"))
    if isinstance(path_or_text, str) and ("\n" in path_or_text or path_or_text.lstrip().startswith(("{", "["))):
        return Network._of(_kalvo.Model.parse(path_or_text.encode("utf-8"), "text"))
    return Network._of(_kalvo.Model.read(_os.fspath(path_or_text)))


class Record:
    """One node, item or the liquid of a network: its fields (the JSON
    network's keys) as attributes. Setting one changes the network at once,
    checked as the compiler checks it (CompileError, DataError); a field
    the record leaves out may be set where its kind takes it (a pump's
    speed, a node's emitter_k); a name that is no field of its kind is
    AttributeError."""

    __slots__ = ("_net", "_table", "_name")

    def __init__(self, net, table, name):
        object.__setattr__(self, "_net", net)
        object.__setattr__(self, "_table", table)
        object.__setattr__(self, "_name", name)

    def as_dict(self):
        """The record's fields and values, as the JSON network holds them."""
        m = self._net._m
        if self._table == "liquid":
            return _json.loads(m.liquid())
        return _json.loads(m.node(self._name) if self._table == "nodes" else m.item(self._name))

    def __getattr__(self, key):
        fields = self.as_dict()
        if key not in fields:
            raise AttributeError(f"{self._describe()} has no field {key!r}")
        return fields[key]

    def __setattr__(self, key, value):
        # A field the record leaves out (a pump's speed, a node's emitter_k,
        # a pipe's check_valve) may be given too, where its kind takes it.
        fields = self.as_dict()
        given = key in fields
        fields[key] = value
        try:
            self._net._put(self._table, fields, self._name)
        except DataError as e:
            if not given and e.field == key and ": not a field of " in e.message:
                raise AttributeError(f"{self._describe()} has no field {key!r}") from None
            raise
        if key == "name":
            object.__setattr__(self, "_name", value)

    def __dir__(self):
        return sorted(set(self.as_dict()) | {"as_dict"})

    def __eq__(self, other):
        return isinstance(other, Record) and self.as_dict() == other.as_dict()

    def __repr__(self):
        return f"<{self._describe()}: {self.as_dict()}>"

    def _describe(self):
        return "the liquid" if self._table == "liquid" else f"{self._table[:-1]} {self._name}"


class Records:
    """The nodes or the items of a network by name: records[name] is a
    Record, del records[name] removes it; len, iteration and `in` as a
    dict's."""

    __slots__ = ("_net", "_table")

    def __init__(self, net, table):
        self._net = net
        self._table = table

    def _names(self):
        m = self._net._m
        return m.node_names() if self._table == "nodes" else m.item_names()

    def __getitem__(self, name):
        if name not in self:
            raise KeyError(name)
        return Record(self._net, self._table, name)

    def __delitem__(self, name):
        if self._table == "nodes":
            self._net._m.remove_node(name)
        else:
            self._net._m.remove_item(name)

    def __contains__(self, name):
        return isinstance(name, str) and name in self._names()

    def __iter__(self):
        return iter(self._names())

    def __len__(self):
        return len(self._names())

    def keys(self):
        """The names, in the network's order."""
        return self._names()

    def __repr__(self):
        return f"<{len(self)} {self._table}: {', '.join(self._names()[:10])}{' ...' if len(self) > 10 else ''}>"


class Network:
    """A network held in memory: made empty by Network(), or by read().

    Its compiled form is kept while only values change, so that a network
    changed and solved again is solved without compiling it again. Networks
    share nothing: threads may solve different networks at once (the
    interpreter's lock is released during a solve); one network belongs to
    one thread at a time. A network pickles (as its JSON), for process
    pools and clusters."""

    def __init__(self):
        self._m = _kalvo.Model()

    @classmethod
    def _of(cls, model):
        net = cls.__new__(cls)
        net._m = model
        return net

    def __getstate__(self):
        return self._m.json()

    def __setstate__(self, state):
        self._m = _kalvo.Model.parse(state.encode("utf-8"), "network")

    def copy(self):
        """An independent copy of the network."""
        return Network._of(self._m.copy())

    @property
    def nodes(self):
        """The nodes by name (Records): fields name, elevation_ft, net_flow_gpm."""
        return Records(self, "nodes")

    @property
    def items(self):
        """The items (pipes, valves, pumps, inlet/outlets and the other
        KINDS) by name (Records): fields name, type, up_node, down_node and
        those of the type."""
        return Records(self, "items")

    @property
    def liquid(self):
        """The liquid (Record): name, density_lb_ft3, viscosity_cp, entered."""
        return Record(self, "liquid", None)

    def json(self):
        """The network as the command line's export --to json writes it."""
        return self._m.json()

    def set_liquid(self, name=None, density_lb_ft3=None, viscosity_cp=None, **keys):
        """Sets the liquid's fields given (the others stay) and marks it as
        entered. Values out of range raise CompileError."""
        fields = _json.loads(self._m.liquid())
        given = {"name": name, "density_lb_ft3": density_lb_ft3, "viscosity_cp": viscosity_cp, **keys}
        fields.update({k: v for k, v in given.items() if v is not None})
        fields["entered"] = 1
        self._put("liquid", fields, None)

    def add_node(self, name, elevation_ft=0, net_flow_gpm=0, **keys):
        """Adds a node: its elevation (ft) and the flow withdrawn there (gpm,
        negative where it is supplied). A name already used raises
        CompileError."""
        self._put("nodes", {"name": name, "elevation_ft": elevation_ft, "net_flow_gpm": net_flow_gpm, **keys}, None)

    def add(self, kind, name, up=None, down=None, **keys):
        """Adds an item of a kind (one of KINDS, the JSON network's type
        words: "pipe", "valve", "pump", "inlet/outlet", "tcv", "prv", "psv",
        "pbv", "fcv", "curve_pump") from up to down, its fields as the JSON
        network's keys (up_node and down_node may be given as keys too). A
        field missing raises DataError naming it; a value out of range
        CompileError."""
        fields = {"name": name, "type": kind}
        if up is not None:
            fields["up_node"] = up
        if down is not None:
            fields["down_node"] = down
        fields.update(keys)
        fields.setdefault("up_node", "")
        fields.setdefault("down_node", "")
        self._put("items", fields, None)

    def add_pipe(self, name, up, down, *, diameter_in, length_ft, relative_roughness, **keys):
        """Adds a pipe: inside diameter (in), length (ft) and relative
        roughness (roughness over diameter)."""
        self.add("pipe", name, up, down, diameter_in=diameter_in, length_ft=length_ft,
                 relative_roughness=relative_roughness, **keys)

    def add_valve(self, name, up, down, **keys):
        """Adds a valve, its fields as the JSON network's keys (cv)."""
        self.add("valve", name, up, down, **keys)

    def add_pump(self, name, up, down, **keys):
        """Adds a pump, its curve as the JSON network's keys: the rises
        across it at 0, 50, 100 and 150% of its rated flow (shutoff_rise_psi,
        rise_50_psi, rise_100_psi, rise_150_psi) and rated_flow_gpm."""
        self.add("pump", name, up, down, **keys)

    def add_inlet_outlet(self, name, node, pressure_psig, **keys):
        """Adds an inlet/outlet: the node it holds at a pressure (psig)."""
        self.add("inlet/outlet", name, "", node, pressure_psig=pressure_psig, **keys)

    def _put(self, table, fields, replacing):
        # JSON holds no infinity or NaN: refused here in the reader's words.
        for key, value in fields.items():
            if isinstance(value, float) and not _math.isfinite(value):
                what = "liquid" if table == "liquid" else f"{table[:-1] if table == 'nodes' else 'item'} {fields.get('name')}"
                error = DataError(f"{what}: {key}: not a finite number")
                error.field = key
                raise error
        text = _json.dumps(fields)
        if table == "liquid":
            self._m.set_liquid(text)
        elif table == "nodes":
            self._m.put_node(text, replacing or "")
        else:
            self._m.put_item(text, replacing or "")

    def solve(self, tolerance=DEFAULT_TOLERANCE, pressure_tolerance=DEFAULT_PRESSURE_TOLERANCE, method="auto",
              units=None, max_iterations=DEFAULT_MAX_ITERATIONS):
        """Compiles the network (when its topology changed) and solves it to
        the flow tolerance (gpm) and pressure tolerance (psi), as the
        command line's solve does. method: "auto", "secant" or "newton";
        units: "us" or "si", the units of the results; None gives them in
        the system of the INP file the network was read from (SI for LPS,
        LPM, MLD, CMH, CMD and CMS), else US, as the command line does. The
        column names carry the units (flow_gpm, flow_m3h). Returns Results; its
        warnings are also issued as SolveWarning. Raises CompileError or
        SolveError with the command line's message."""
        try:
            solution = self._m.solve(tolerance, pressure_tolerance, max_iterations, method, units or "")
        except SolveError as e:
            if e.results is not None:
                e.results = Results(e.results)
            raise
        results = Results(solution)
        for w in solution.compile_messages:
            _warnings.warn(w, SolveWarning, stacklevel=2)
        for w in solution.warnings:
            _warnings.warn(w, SolveWarning, stacklevel=2)
        return results

    def write(self, path, format=None):
        """Writes the network to path as a data file ("net"), JSON ("json")
        or an EPANET input file ("inp"), by format or else by the path's
        extension, as export writes them. Returns the messages export
        would print (names written as other IDs)."""
        path = _os.fspath(path)
        if format is None:
            format = _WRITE_FORMATS.get(_os.path.splitext(path)[1].lower())
            if format is None:
                raise ValueError(f"{path}: give format= (net, json or inp); the extension names none")
        return self._m.write(path, format.lower())

    def draw(self, path, solved=None, format=None, units=None):
        """Draws the network to path as SVG, PDF or an HTML page (by
        format, else the extension, else SVG); with solved (Results of this
        network) its flows and pressures on it. units: "us" or "si"; None
        as solve takes it."""
        path = _os.fspath(path)
        if format is None:
            format = _DRAW_FORMATS.get(_os.path.splitext(path)[1].lower(), "svg")
        self._m.draw(path, solved._solution if solved is not None else None, format.lower(), units or "")

    def __repr__(self):
        return f"<kalvo.Network: {len(self.nodes)} nodes, {len(self.items)} items>"


class Results:
    """The results of a solve: the tables of the command line's JSON
    results. nodes and items are pandas DataFrames indexed by name;
    array(key) is one column as a read-only NumPy array, read in place."""

    def __init__(self, solution):
        self._solution = solution
        self._frames = {}

    @property
    def converged(self):
        """Whether the run reached its tolerance."""
        return self._solution.converged

    @property
    def iterations(self):
        """The iterations the run took."""
        return self._solution.iterations

    @property
    def error(self):
        """Why the run did not converge, in the screens' words; "" when it did."""
        return self._solution.error

    @property
    def units(self):
        """The unit system of every value, "us" or "si", named in the columns' keys."""
        return self._solution.units

    @property
    def warnings(self):
        """The warnings about the solution, every one, as the command line words them."""
        return list(self._solution.warnings)

    @property
    def compile_messages(self):
        """The compiler's warnings about the network."""
        return list(self._solution.compile_messages)

    @property
    def details(self):
        """The run's figures, the JSON's members besides the tables
        (converged, iterations, max_error_gpm, max_error_node, tolerance_gpm,
        error, warnings, liquid)."""
        return self._solution.details()

    def json(self):
        """The results as the command line's solve --format json writes them."""
        return self._solution.json()

    def _frame(self, table):
        if table not in self._frames:
            import pandas

            columns = self._solution.nodes() if table == "nodes" else self._solution.items()
            frame = pandas.DataFrame(columns)
            self._frames[table] = frame.set_index("name", drop=True) if "name" in frame else frame
        return self._frames[table]

    @property
    def nodes(self):
        """The nodes' results as a DataFrame indexed by name, the JSON's columns."""
        return self._frame("nodes")

    @property
    def items(self):
        """The items' results as a DataFrame indexed by name, the JSON's columns."""
        return self._frame("items")

    def array(self, key, table=None):
        """The column key of the items' table (or the nodes', where only it
        has one; table="nodes" or "items" chooses) as a read-only NumPy
        array in the table's order, not copied. Text columns are lists."""
        solution = self._solution
        if table is None:
            items, nodes = solution.column("items", key), solution.column("nodes", key)
            if items is not None and nodes is not None:
                raise KeyError(f"{key}: both tables have it; give table='nodes' or table='items'")
            column = items if items is not None else nodes
        elif table in ("nodes", "items"):
            column = solution.column(table, key)
        else:
            raise ValueError(f"table: not 'nodes' or 'items': {table!r}")
        if column is None:
            raise KeyError(key)
        return column

    def __repr__(self):
        state = "converged" if self.converged else "not converged"
        return f"<kalvo.Results: {state} in {self.iterations} iterations>"


from ._scenarios import Outcome, apply, scenarios  # noqa: E402  (uses the classes above)
