"""The ratio chart: one panel of bars per workload group."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

VERDICT_COLOURS = {"met": "#2e8b57", "missed": "#c0392b"}
REPORTED_COLOUR = "#7f8c8d"


def chart_groups(results, main_shape):
    return [("W1 read", [r for r in results if r.workload.startswith("W1")]),
            ("W2 insert", [r for r in results if r.workload.startswith("W2 ")]),
            ("W2b batch", [r for r in results if r.workload.startswith("W2b")]),
            (f"W3 export {main_shape}", [r for r in results if r.workload.startswith(f"W3 export {main_shape}")]),
            ("W4 overwrite", [r for r in results if r.workload.startswith("W4")]),
            ("W5 enumerate, W6 assembly, opening a view, large batch",
             [r for r in results if r.workload.startswith(("W5", "W6", "opening", "large"))])]


def draw_panel(ax, title, group):
    group = [r for r in group if r.ratio is not None]
    labels = [f"{r.workload}: {r.numerator} / {r.denominator}" for r in group]
    values = [r.ratio.median for r in group]
    errors = [[r.ratio.median - r.ratio.low for r in group], [r.ratio.high - r.ratio.median for r in group]]
    colours = [VERDICT_COLOURS.get(r.verdict, REPORTED_COLOUR) for r in group]
    y = list(range(len(group)))
    ax.barh(y, values, xerr=errors, color=colours, capsize=2)
    ax.set_yticks(y)
    ax.set_yticklabels(labels, fontsize=6.5)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.axvline(1.0, color="black", linewidth=0.8)
    for k, r in enumerate(group):
        if r.verdict in VERDICT_COLOURS:
            ax.plot([r.limit.value, r.limit.value], [k - 0.4, k + 0.4], color="black", linewidth=2)
    ax.set_title(f"{title}: this project's time / the other's, the other way round where inverted\n"
                 "(log scale; green met, red missed, grey reported; black tick: the target; bars: median, "
                 "whiskers: range)", fontsize=8)


def write_chart(results, main_shape, path):
    groups = chart_groups(results, main_shape)
    groups = [(title, [r for r in group if r.ratio is not None]) for title, group in groups]
    groups = [g for g in groups if g[1]]
    _, axes = plt.subplots(len(groups), 1, figsize=(12, 26),
                           gridspec_kw={"height_ratios": [len(g[1]) + 1 for g in groups]}, squeeze=False)
    for ax, (title, group) in zip(axes[:, 0], groups):
        draw_panel(ax, title, group)
    plt.tight_layout()
    plt.savefig(path, dpi=110)
