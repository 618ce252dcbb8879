"""The Python blocks of README.md and python/README.md run as they stand.

scripts/demo runs the first block of README.md from the README itself, so the
README and the demo cannot differ; this keeps every block working. The blocks
of one file run in order in one interpreter, as one script.
"""
import os
import pathlib
import re
import subprocess
import sys

import pytest

import quenmar_py

ROOT = pathlib.Path(__file__).resolve().parents[2]
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.MULTILINE | re.DOTALL)


@pytest.mark.parametrize("readme", ["README.md", "python/README.md"])
def test_readme_python_blocks_run(readme, tmp_path):
    blocks = BLOCK.findall((ROOT / readme).read_text())
    assert blocks, f"{readme} holds no python block"
    # The blocks write their files in the current folder: run them in a fresh
    # one, with the modules' folder made absolute.
    modules = str(pathlib.Path(quenmar_py.__file__).resolve().parent)
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [modules] + list(filter(None, [os.environ.get("PYTHONPATH")]))))
    result = subprocess.run([sys.executable, "-c", "\n".join(blocks)], cwd=tmp_path,
                            capture_output=True, text=True, env=environment, timeout=120)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "constraints.vtp").exists()


def test_demo_runs_the_first_block_of_the_readme():
    # The demo's extraction (awk in scripts/demo) gives the same text.
    demo = (ROOT / "scripts" / "demo").read_text()
    awk = re.search(r"snippet=\$\(awk '([^']*)'", demo)
    assert awk, "scripts/demo no longer extracts the README's snippet"
    extracted = subprocess.run(["awk", awk.group(1), str(ROOT / "README.md")],
                               capture_output=True, text=True, check=True).stdout
    assert extracted == BLOCK.findall((ROOT / "README.md").read_text())[0]
