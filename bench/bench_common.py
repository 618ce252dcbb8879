"""What bench/run and bench/busy_machine share: the environment line and the tables."""

import os

# Variables that change how OpenMP or TBB run threads.
THREAD_VARIABLE_PREFIXES = ("OMP_", "GOMP_", "KMP_", "TBB_")


def thread_variables(environment):
    """The OpenMP and TBB variables of an environment, sorted."""
    return {name: value for name, value in sorted(environment.items())
            if name.startswith(THREAD_VARIABLE_PREFIXES)}


def environment_line(environment=None):
    """Cores, load averages and the OpenMP/TBB variables, on one line."""
    variables = thread_variables(os.environ if environment is None else environment)
    loads = " ".join(f"{load:.2f}" for load in os.getloadavg())
    return (f"environment: {os.cpu_count()} cores, {len(os.sched_getaffinity(0))} usable, "
            f"load average {loads}; OpenMP/TBB variables: "
            + (" ".join(f"{name}={value}" for name, value in variables.items()) or "none"))


def print_table(header, rows):
    widths = [max(len(str(row[k])) for row in [header] + rows) for k in range(len(header))]
    for index, row in enumerate([header] + rows):
        print("  ".join(str(cell).rjust(width) if k else str(cell).ljust(width)
                        for k, (cell, width) in enumerate(zip(row, widths))))
        if index == 0:
            print("  ".join("-" * width for width in widths))
