#!/usr/bin/env python3
"""Side-by-side comparison of zuk with gzip, libdeflate, zstd and xz on one corpus.

Run by hand (not part of `make test`); see bench/README.md. Builds a mixed corpus of at
least 64 MiB from files on this machine, then compresses and tests it with every tool in
one run and prints sizes, times and the ratios we track.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MiB = 1 << 20

# Debian packages of the tools compared against.
TOOLS = {"gzip": "gzip", "libdeflate-gzip": "libdeflate-tools", "zstd": "zstd", "xz": "xz-utils",
         "/usr/bin/time": "time"}


def ensure_tools():
    missing = sorted({pkg for tool, pkg in TOOLS.items() if not shutil.which(tool)})
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("installing:", " ".join(missing), flush=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q"] + missing, check=True)


def build_zuk(build_dir):
    subprocess.run(["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DZUK_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build_dir, "-j2", "zuk-cli"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin", "zuk")


def is_elf_x86(path):
    try:
        with open(path, "rb") as f:
            head = f.read(20)
    except OSError:
        return False
    return head[:4] == b"\x7fELF" and head[18] in (3, 62)  # EM_386, EM_X86_64


def is_pe(path):
    try:
        with open(path, "rb") as f:
            return f.read(2) == b"MZ"
    except OSError:
        return False


def walk_files(roots, accept):
    for root in roots:
        for top, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(top, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if accept(path):
                    yield path


TEXT_EXT = (".h", ".hpp", ".c", ".cc", ".cpp", ".py", ".pl", ".pm", ".txt", ".md", ".html",
            ".xml", ".json", ".sh", ".cmake", ".css", ".js", ".rst", ".tex")
PACKED_EXT = (".gz", ".xz", ".bz2", ".zst", ".png", ".jpg", ".jpeg", ".zip", ".jar", ".whl")

CATEGORIES = [
    # name, budget, roots, test
    ("text", 34 * MiB, ["/usr/include", "/usr/share/doc", "/usr/lib/python3", "/usr/share/perl",
                        "/usr/share/cmake-3.25", "/usr/share"],
     lambda p: p.endswith(TEXT_EXT) or os.path.basename(os.path.dirname(p)) == "doc"),
    ("x86", 24 * MiB, ["/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib/i386-linux-gnu",
                       "/usr/x86_64-w64-mingw32", "/usr/i686-w64-mingw32", "/usr/lib/wine"],
     lambda p: is_elf_x86(p) or (p.lower().endswith((".exe", ".dll")) and is_pe(p))),
    ("packed", 8 * MiB, ["/usr/share", "/usr/lib"], lambda p: p.lower().endswith(PACKED_EXT)),
]


def build_corpus(dest, scale=1.0):
    total = 0
    for name, budget, roots, accept in CATEGORIES:
        budget = int(budget * scale)
        target = os.path.join(dest, name)
        os.makedirs(target, exist_ok=True)
        used, seen, index = 0, set(), 0
        for path in walk_files([r for r in roots if os.path.isdir(r)], accept):
            size = os.path.getsize(path)
            real = os.path.realpath(path)
            if size == 0 or size > 12 * MiB or real in seen or used + size > budget:
                continue
            seen.add(real)
            index += 1
            shutil.copyfile(path, os.path.join(target, "%05d_%s" % (index, os.path.basename(path))))
            used += size
            if used > budget - 64 * 1024:
                break
        print("corpus %-7s %6.1f MiB in %d files" % (name, used / MiB, index), flush=True)
        total += used
    if total < 64 * MiB * scale:
        sys.exit("corpus too small: %.1f MiB (needs %.0f)" % (total / MiB, 64 * scale))
    return total


def timed(cmd, stdout=None, stdin=None, repeat=1):
    """Runs cmd; the fastest run's (seconds, cpu seconds, peak KiB). The CPU time comes from
    the kernel's accounting (wait4 on /usr/bin/time, which counts the command it waited
    for), to the microsecond: a test run of a few tens of milliseconds is measured, not
    rounded to /usr/bin/time's 10 ms steps. The peak is /usr/bin/time's (a child of this
    script would count the script's own pages from before its exec)."""
    best = None
    for _ in range(repeat):
        with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
            out = open(stdout, "wb") if stdout else subprocess.DEVNULL
            inp = open(stdin, "rb") if stdin else None
            p = None
            try:
                start = time.perf_counter()
                p = subprocess.Popen(["/usr/bin/time", "-o", t.name, "-f", "%M"] + cmd,
                                     stdout=out, stdin=inp, stderr=subprocess.PIPE)
                err = p.stderr.read()
                _, status, usage = os.wait4(p.pid, 0)
                elapsed = time.perf_counter() - start
                p.returncode = os.waitstatus_to_exitcode(status)
            finally:
                if p:
                    p.stderr.close()
                if stdout:
                    out.close()
                if inp:
                    inp.close()
            if p.returncode != 0:
                sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd),
                                                  err.decode(errors="replace")))
            peak = int(t.read().split()[-1])
        run = (elapsed, usage.ru_utime + usage.ru_stime, peak)
        if best is None or run[1] < best[1]:
            best = run
    return best


def methods(zuk, work, corpus, repeat):
    """The rows of the method choice and the threads: ratios of one run, side by side."""
    print("\nmethod choice (-5, solid) and threads", flush=True)
    res = {}
    for label, folder in (("mixed", corpus), ("text", os.path.join(corpus, "text"))):
        for method in ("auto", "lz", "ppm"):
            out = os.path.join(work, "m-%s-%s.zuk" % (label, method))
            if os.path.exists(out):
                os.remove(out)
            comp = timed([zuk, "a", "-q", "-5", "-T1", "--solid", "--method=" + method, out, folder])
            test = timed([zuk, "t", "-q", out], repeat=repeat)
            res[(label, method)] = (os.path.getsize(out), comp, test)
            print("%-6s -5 %-5s %11d  comp cpu %7.2fs  test cpu %6.2fs  %6.1f MiB" %
                  (label, method, res[(label, method)][0], comp[1], test[1], test[2] / 1024),
                  flush=True)
    m_auto, m_lz = res[("mixed", "auto")], res[("mixed", "lz")]
    t_auto, t_lz, t_ppm = res[("text", "auto")], res[("text", "lz")], res[("text", "ppm")]
    print("  mixed: zuk t default / --method=lz [<= 1.5]   %.2f" % (m_auto[2][1] / m_lz[2][1]))
    print("  mixed: size default / --method=lz [<= 1]     %.4f" % (m_auto[0] / m_lz[0]))
    saved_ppm = t_lz[0] - t_ppm[0]
    print("  text: default's share of ppm's saving [>= 0.8] %.2f" %
          ((t_lz[0] - t_auto[0]) / saved_ppm if saved_ppm else float("nan")))
    # Files side by side (not solid), and level 5's match finding beside its parse (solid).
    for label, options, target in (("-3 not solid", ["-3"], " [>= 1.7]"),
                                   ("-5 lz solid", ["-5", "--method=lz", "--solid"], "")):
        times = {}
        for threads in ("1", "2"):
            out = os.path.join(work, "t%s.zuk" % threads)
            if os.path.exists(out):
                os.remove(out)
            times[threads] = timed([zuk, "a", "-q", "-T", threads] + options + [out, corpus])
        same = (open(os.path.join(work, "t1.zuk"), "rb").read() ==
                open(os.path.join(work, "t2.zuk"), "rb").read())
        print("  %s: -T1 / -T2 elapsed%s %.2f (%.2fs / %.2fs; same bytes: %s)" %
              (label, target, times["1"][0] / times["2"][0], times["1"][0], times["2"][0], same))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--zuk", help="zuk binary to measure (default: build one in build/bench)")
    ap.add_argument("--work", help="work folder (default: a temporary one, removed afterwards)")
    ap.add_argument("--repeat", type=int, default=3, help="test runs per archive (fastest counts)")
    ap.add_argument("--levels", default="1,2,3,4,5", help="zuk levels to measure ('' for none)")
    ap.add_argument("--scale", type=float, default=1.0,
                    help="corpus size as a fraction of the full one (0.25: about 17 MiB)")
    ap.add_argument("--methods", action="store_true",
                    help="also: -5 auto, lz and ppm on the mixed corpus and on its text alone, "
                         "and -T1 against -T2 on the corpus folder (-3 not solid, -5 solid)")
    ap.add_argument("--others", default="yes", help="'no' skips gzip, zstd and xz")
    args = ap.parse_args()

    ensure_tools()
    zuk = args.zuk or build_zuk(os.path.join(REPO, "build", "bench"))
    work = args.work or tempfile.mkdtemp(prefix="zuk-bench-")
    corpus = os.path.join(work, "corpus")
    if not os.path.isdir(corpus):
        build_corpus(corpus, args.scale)
    tar = os.path.join(work, "corpus.tar")
    if not os.path.exists(tar):
        subprocess.run(["tar", "cf", tar, "-C", work, "--sort=name", "corpus"], check=True)
    size = os.path.getsize(tar)
    print("corpus: %.1f MiB (tar %d bytes)\n" % (size / MiB, size), flush=True)

    rows = {}

    def record(name, out, comp, test):
        rows[name] = (os.path.getsize(out), comp, test)
        c, t = comp, test
        print("%-22s %11d  %6.3f  comp %7.2fs cpu %7.2fs  test %6.2fs cpu %6.2fs  %6.1f MiB" %
              (name, rows[name][0], rows[name][0] / size, c[0], c[1], t[0], t[1], t[2] / 1024),
              flush=True)

    for level in [int(x) for x in args.levels.split(",") if x]:
        out = os.path.join(work, "l%d.zuk" % level)
        if os.path.exists(out):
            os.remove(out)
        # One thread, as the other tools run: the ratios below are of CPU seconds.
        comp = timed([zuk, "a", "-q", "-%d" % level, "-T1", "--solid", out, corpus])
        test = timed([zuk, "t", out], repeat=args.repeat)
        record("zuk -%d" % level, out, comp, test)
        if level == 5:
            # LZ alone, against zstd -19.
            out = os.path.join(work, "l5lz.zuk")
            if os.path.exists(out):
                os.remove(out)
            comp = timed([zuk, "a", "-q", "-5", "-T1", "--method=lz", "--solid", out, corpus])
            test = timed([zuk, "t", out], repeat=args.repeat)
            record("zuk -5 --method=lz", out, comp, test)
    singles = [("gzip -6", ["gzip", "-6", "-c"], ["gzip", "-t"], ".gz"),
               ("gzip -9", ["gzip", "-9", "-c"], ["gzip", "-t"], ".gz"),
               ("libdeflate-gzip -6", ["libdeflate-gzip", "-6", "-c"], ["libdeflate-gzip", "-d", "-c"], ".ld.gz"),
               ("libdeflate-gzip -12", ["libdeflate-gzip", "-12", "-c"], ["libdeflate-gzip", "-d", "-c"], ".ld.gz"),
               ("zstd -3", ["zstd", "-q", "-3", "-T1", "-c"], ["zstd", "-q", "-t"], ".zst"),
               ("zstd -19", ["zstd", "-q", "-19", "-T1", "-c"], ["zstd", "-q", "-t"], ".zst"),
               ("xz -6", ["xz", "-6", "-T1", "-c"], ["xz", "-t"], ".xz")]
    if args.methods:
        methods(zuk, work, corpus, args.repeat)
    if args.others == "no":
        return
    for name, comp_cmd, test_cmd, ext in singles:
        out = os.path.join(work, name.replace(" ", "") + ext)
        comp = timed(comp_cmd + [tar], stdout=out)
        test = timed(test_cmd + [out], repeat=args.repeat)
        record(name, out, comp, test)

    def ratio(a, b):
        return a / b if b else float("nan")

    z1, z3, z5 = rows.get("zuk -1"), rows.get("zuk -3"), rows.get("zuk -5")
    z5lz = rows.get("zuk -5 --method=lz")
    zs3, zs19 = rows["zstd -3"], rows["zstd -19"]
    g6, g9, ld6, x6 = rows["gzip -6"], rows["gzip -9"], rows["libdeflate-gzip -6"], rows["xz -6"]
    zs3 = rows["zstd -3"]
    print("\nratios (cpu seconds; fastest of %d test runs)" % args.repeat)
    for level in ("1", "3"):
        z = rows.get("zuk -" + level)
        if z:
            print("  zuk t (-%s) / zstd -t (-3) [<= 1]    %.2f" % (level, ratio(z[2][1], zs3[2][1])))
    if z3:
        print("  zuk t (-3) / gzip -t (-6)           %.2f" % ratio(z3[2][1], g6[2][1]))
        print("  zuk t (-3) / libdeflate -d (-6)     %.2f" % ratio(z3[2][1], ld6[2][1]))
        print("  zuk -3 size / gzip -6 size          %.3f" % ratio(z3[0], g6[0]))
        print("  zuk -3 comp time / gzip -6 time     %.2f" % ratio(z3[1][1], g6[1][1]))
        print("  zuk -3 comp time / libdeflate -6 time [<= 1]  %.2f" % ratio(z3[1][1], ld6[1][1]))
        print("  zuk -3 size / gzip -9 size [<= 0.80]          %.3f" % ratio(z3[0], g9[0]))
    if z1:
        print("  zuk -1 comp time / zstd -3 time [<= 1.5]      %.2f" % ratio(z1[1][1], zs3[1][1]))
    if z5lz:
        print("  zuk -5 lz size / zstd -19 size [<= 1]         %.3f" % ratio(z5lz[0], zs19[0]))
        print("  zuk -5 lz comp time / zstd -19 time [<= 1]    %.2f" % ratio(z5lz[1][1], zs19[1][1]))
    if z5:
        print("  zuk -5 size / gzip -9 size          %.3f" % ratio(z5[0], g9[0]))
        print("  zuk -5 size / xz -6 size            %.3f" % ratio(z5[0], x6[0]))
    # LZ levels only: a PPM entry needs its model's memory (64 MiB by default) on top.
    lz_levels = [n for n in rows if n in ("zuk -1", "zuk -2", "zuk -3")]
    if lz_levels:
        peak = max(rows[n][2][2] for n in lz_levels)
        print("  peak memory of zuk t (levels 1-3)   %.1f MiB" % (peak / 1024))
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
