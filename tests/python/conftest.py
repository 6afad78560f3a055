"""Fixtures of the module's tests: the command line built beside the
module, to hold the module's results against, and the examples."""

import json
import os
import pathlib
import subprocess

import pytest

EXAMPLES = pathlib.Path(os.environ["KALVO_SOURCE_DIR"]) / "examples"


def run_cli(*args, stdin=None):
    """The command line's exit status, standard output and standard error."""
    done = subprocess.run([os.environ["KALVO_PROGRAM"], *map(str, args)], input=stdin, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "surrogateescape"), done.stderr.decode("utf-8", "surrogateescape")


@pytest.fixture
def cli():
    return run_cli


@pytest.fixture
def examples():
    return EXAMPLES


def cli_solve_json(path, *args):
    status, out, err = run_cli("solve", path, "--format", "json", *args)
    return status, json.loads(out), err
