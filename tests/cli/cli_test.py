#!/usr/bin/env python3
"""torvik-cli as a user runs it: the real program, a small catalog made here, real FAT images.

Golden outputs live in golden/; TORVIK_UPDATE_GOLDEN=1 writes them anew from the program (then
read the diff). CSV and JSON are read back with Python's csv and json modules and compared with
the catalog this file wrote.
"""
import csv
import io
import json
import os
import pty
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

CLI = os.environ["TORVIK_CLI"]
DOCS = os.environ["TORVIK_CLI_DOCS"]
COMPLETION = os.environ["TORVIK_CLI_COMPLETION"]
SOURCE = Path(os.environ["TORVIK_SOURCE"])
GOLDEN = Path(__file__).parent / "golden"
UPDATE = os.environ.get("TORVIK_UPDATE_GOLDEN") == "1"

# ---------------------------------------------------------------------------------------------
# The fixture: three volumes, written in the catalog format, texts in code page 850.

# label, description, type, group, used, free, (day, month, year), floppy class, files;
# a file is name, description, size, (day, month, year), (h, m, s), attributes, directory.
VOLUMES = [
    ("WORK", "B\u00fcro 1995", "Misc", "", 1024, 728064, (12, 10, 1995), 3, [
        ("NOTES.DOC", "Minutes; 12,5 \u00e9t\u00e9", 1024, (1, 2, 1994), (12, 30, 44), "Shra",
         "A:/TEXT/"),
        ("EVIL.TXT", "line one\nline\x1b[31mtwo", 7, (3, 4, 1995), (0, 0, 2), "shrA", "A:/"),
    ]),
    ("GAMES1", "Doom shareware", "Game", "Id", 1213952, 243712, (5, 3, 1994), 1, [
        ("DOOM.EXE", "Main program", 580723, (1, 2, 1994), (12, 30, 44), "shrA", "A:/DOOM/"),
        ("README.TXT", "", 1234, (1, 2, 1994), (12, 30, 44), "shRA", "A:/"),
        ("SETUP.EXE", 'Installs "Doom", fast', 20480, (2, 2, 1994), (9, 5, 0), "shrA",
         "A:/DOOM/"),
    ]),
    ("ARCHIV", "", "Backup", "Old", 0, 362496, (1, 1, 1993), 4, [
        ("README.TXT", "read me first", 99, (31, 12, 1992), (23, 59, 58), "shrA", "A:/"),
    ]),
]


def cp850(text):
    return text.encode("cp850")


def catalog_bytes(volumes):
    files = sum(len(v[8]) for v in volumes)
    out = bytearray(b"CaT %d %d %d %d\n" % (len(volumes), files, sum(v[4] for v in volumes),
                                          sum(v[5] for v in volumes)))
    for label, desc, typ, group, used, free, date, floppy, file_list in volumes:
        for text in (label, desc, typ, group):
            out += cp850(text) + b"\0"
        out += struct.pack("<IIIBBHh", used, free, len(file_list), date[0], date[1], date[2],
                           floppy)
        for i, (name, fdesc, size, fdate, ftime, attrs, directory) in enumerate(file_list):
            out += cp850(name) + b"\0" + cp850(fdesc) + b"\0"
            out += struct.pack("<IBBHBBBB", size, fdate[0], fdate[1], fdate[2], *ftime, 0)
            out += cp850(attrs) + b"\0" + cp850(directory) + b"\0"
            out += struct.pack("<I", 0 if i == len(file_list) - 1 else 7)
    return bytes(out)


def run(*args, stdin=None):
    return subprocess.run([CLI, *map(str, args)], capture_output=True, stdin=stdin or
                          subprocess.DEVNULL)


class CliCase(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="torvik_cli_"))
        self.cat = self.dir / "disks.cat"
        self.cat.write_bytes(catalog_bytes(VOLUMES))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def ok(self, *args):
        r = run(*args)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(r.stderr, b"")
        return r.stdout

    def fails(self, status, *args):
        r = run(*args)
        self.assertEqual(r.returncode, status, (args, r.stdout, r.stderr))
        message = r.stderr.decode()
        self.assertTrue(message.startswith("torvik-cli: "), message)
        return message


class Golden(CliCase):
    """Each command and format over the fixture, compared with golden/<name>."""

    CASES = [
        ("help.txt", ["--help"], 0),
        ("find_help.txt", ["find", "--help"], 0),
        ("info.txt", ["info", "{cat}"], 0),
        ("info_filtered.json", ["info", "{cat}", "--floppy", "1.4M", "--volumes", "GAMES1",
                                "WORK", "--json"], 0),
        ("info.csv", ["info", "{cat}", "--csv"], 0),
        ("volumes.txt", ["volumes", "{cat}"], 0),
        ("volumes_floppy.txt", ["volumes", "{cat}", "--sort", "floppy"], 0),
        ("volumes_date_reverse.csv", ["volumes", "{cat}", "--sort", "date", "--reverse", "--csv"],
         0),
        ("volumes_filtered.json", ["volumes", "{cat}", "--used-max", "1", "--after",
                                   "1993-01-01", "--json"], 0),
        ("files.txt", ["files", "{cat}"], 0),
        ("files_games.json", ["files", "{cat}", "GAMES1", "--json"], 0),
        ("files_work.csv", ["files", "{cat}", "WORK", "--csv"], 0),
        ("find_readme.txt", ["find", "{cat}", "readme"], 0),
        ("find_across_fields.json", ["find", "{cat}", "E.TXTA:/", "--name", "--dir", "--json"],
         0),
        ("find_desc_case.csv", ["find", "{cat}", "Doom", "--desc", "--case", "--csv"], 0),
        ("find_nothing.json", ["find", "{cat}", "zzz", "--json"], 1),
        ("export.txt", ["export", "{cat}"], 0),
        ("export_work.csv", ["export", "{cat}", "--format", "csv", "--volumes", "WORK"], 0),
        ("export_archiv.json", ["export", "{cat}", "--format", "json", "--volumes", "ARCHIV"], 0),
    ]

    def test_outputs(self):
        for name, args, status in self.CASES:
            with self.subTest(name):
                r = run(*[a.format(cat=self.cat) for a in args])
                self.assertEqual(r.returncode, status, r.stderr.decode())
                golden = GOLDEN / name
                if UPDATE:
                    golden.write_bytes(r.stdout)
                self.assertEqual(r.stdout, golden.read_bytes())


class Formats(CliCase):
    """What the program writes for programs reads back as the catalog."""

    def test_text_export_is_the_windows_export(self):
        # Name, two tabs, description, CR LF, in the code page, volumes by label (the order the
        # window shows after Open); a line end inside a text is written as a blank.
        def text(t):
            return cp850(t).replace(b"\r", b" ").replace(b"\n", b" ")
        expected = b"".join(text(f[0]) + b"\t\t" + text(f[1]) + b"\r\n"
                            for v in sorted(VOLUMES, key=lambda v: cp850(v[0]))
                            for f in v[8])
        self.assertEqual(self.ok("export", self.cat), expected)

    def test_csv_export_reads_back_as_the_catalog(self):
        out = self.ok("export", self.cat, "--format", "csv")
        self.assertTrue(out.endswith(b"\r\n"))
        rows = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
        expected = []
        for v in sorted(VOLUMES, key=lambda v: cp850(v[0])):
            for f in v[8]:
                expected.append({
                    "volume": v[0], "volume_description": v[1], "volume_type": v[2],
                    "volume_group": v[3], "volume_used": str(v[4]), "volume_free": str(v[5]),
                    "volume_files": str(len(v[8])),
                    "volume_date": "%04d-%02d-%02d" % (v[6][2], v[6][1], v[6][0]),
                    "volume_floppy": ["2.8M", "1.4M", "1.2M", "720k", "360k"][v[7]],
                    "name": f[0], "description": f[1], "size": str(f[2]),
                    "attributes": f[5], "date": "%04d-%02d-%02d" % (f[3][2], f[3][1], f[3][0]),
                    "time": "%02d:%02d:%02d" % f[4], "directory": f[6]})
        self.assertEqual(rows, expected)

    def test_json_export_reads_back_as_the_catalog(self):
        data = json.loads(self.ok("export", self.cat, "--format", "json"))
        volumes = data["volumes"]
        self.assertEqual([v["label"] for v in volumes], ["ARCHIV", "GAMES1", "WORK"])
        by_label = {v[0]: v for v in VOLUMES}
        for got in volumes:
            want = by_label[got["label"]]
            self.assertEqual((got["description"], got["type"], got["group"], got["used"],
                              got["free"], got["files"]), (want[1], want[2], want[3], want[4],
                                                           want[5], len(want[8])))
            self.assertEqual([(f["name"], f["description"], f["size"], f["attributes"],
                               f["directory"]) for f in got["file_list"]],
                             [(f[0], f[1], f[2], f[5], f[6]) for f in want[8]])

    def test_find_json_has_hits_and_totals(self):
        data = json.loads(self.ok("find", self.cat, "README", "--json"))
        self.assertEqual(data["files"], 2)
        self.assertEqual(data["used"], 1234 + 99)
        self.assertEqual([(h["volume"], h["name"]) for h in data["hits"]],
                         [("ARCHIV", "README.TXT"), ("GAMES1", "README.TXT")])

    def test_people_output_shows_control_characters_as_question_marks(self):
        out = self.ok("files", self.cat, "WORK").decode("utf-8")
        self.assertIn("line one?line?[31mtwo", out)
        self.assertNotIn("\x1b", out)
        self.assertEqual(len(out.splitlines()), 3)


class Scopes(CliCase):
    def test_find_scopes_follow_the_tagged_volumes(self):
        cases = [
            (["--scope", "all"], ["ARCHIV", "GAMES1"]),
            (["--scope", "tagged", "--volumes", "GAMES1"], ["GAMES1"]),
            (["--scope", "untagged", "--volumes", "GAMES1"], ["ARCHIV"]),
        ]
        for extra, labels in cases:
            with self.subTest(extra):
                data = json.loads(self.ok("find", self.cat, "readme", "--json", *extra))
                self.assertEqual([h["volume"] for h in data["hits"]], labels)
        # Nothing tagged: the tagged scope searches nothing.
        self.assertEqual(run("find", self.cat, "readme", "--scope", "tagged").returncode, 1)

    def test_volumes_operand_after_the_label_list(self):
        out = self.ok("find", self.cat, "--volumes", "ARCHIV", "--scope", "tagged", "--json",
                      "--", "readme")
        self.assertEqual(len(json.loads(out)["hits"]), 1)


class Errors(CliCase):
    """Exit status and a message naming the file and the reason."""

    def test_usage_errors(self):
        cases = [
            [],
            ["frobnicate"],
            ["info"],
            ["info", "{cat}", "extra"],
            ["info", "{cat}", "--bogus"],
            ["volumes", "{cat}", "--sort", "size"],
            ["volumes", "{cat}", "--json", "--csv"],
            ["volumes", "{cat}", "--used-min", "1", "--used-max", "2"],
            ["volumes", "{cat}", "--before", "1994-02-30"],
            ["volumes", "{cat}", "--files-min", "-1"],
            ["volumes", "{cat}", "--type", "Long text"],
            ["find", "{cat}", "\u20ac"],
            ["find", "{cat}", "x" * 51],
            ["find", "{cat}", "x", "--volumes"],
            ["label", "{cat}", "A*B"],
        ]
        for args in cases:
            with self.subTest(args):
                message = self.fails(2, *[a.format(cat=self.cat) for a in args])
                self.assertIn("--help", message)

    def test_inputs_that_cannot_be_used(self):
        (self.dir / "text.cat").write_bytes(b"cat 1 2 3 4\n")
        cases = [
            (["info", self.dir / "missing.cat"], "missing.cat: No such file or directory"),
            (["volumes", self.dir / "text.cat"], "text.cat: You can't load this file"),
            (["files", self.dir], "not a regular file"),
            (["import-descriptions", self.cat, self.dir / "none.txt"],
             "none.txt: No such file or directory"),
            (["label", self.cat], "disks.cat: not a FAT volume"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                self.assertIn(reason, self.fails(3, *args))

    def test_unknown_label_matches_nothing(self):
        self.assertIn("no volume is labelled 'NOPE'", self.fails(1, "files", self.cat, "NOPE"))
        self.assertIn("'games1'", self.fails(1, "export", self.cat, "--volumes", "games1"))

    def test_damaged_catalog_warns_and_goes_on(self):
        damaged = self.dir / "damaged.cat"
        damaged.write_bytes(catalog_bytes(VOLUMES).replace(b"CaT 3", b"CaT 4", 1))
        r = run("volumes", damaged, "--csv")
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"warning: Datafile: %s  may be corrupted" % bytes(damaged), r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 4)


class Import(CliCase):
    def import_file(self, text):
        path = self.dir / "descriptions.txt"
        path.write_bytes(text)
        return path

    def test_fills_empty_descriptions_and_writes_the_catalog(self):
        source = self.import_file(b"readme.txt   Read this \x81berall\r\nnotes.doc  ignored\r\n")
        out = self.ok("import-descriptions", self.cat, source)
        self.assertEqual(out, b"1 description assigned\n")
        hits = json.loads(self.ok("find", self.cat, "readme", "--json"))["hits"]
        self.assertEqual([(h["volume"], h["description"]) for h in hits],
                         [("ARCHIV", "read me first"), ("GAMES1", "Read this \u00fcberall")])
        # Only the catalog was written: no temporary file is left beside it.
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                         ["descriptions.txt", "disks.cat"])

    def test_only_the_named_volumes_and_nothing_written_without_a_change(self):
        source = self.import_file(b"README.TXT from import\n")
        before = self.cat.read_bytes()
        self.assertEqual(self.ok("import-descriptions", self.cat, source, "--volumes", "ARCHIV"),
                         b"0 descriptions assigned\n")
        self.assertEqual(self.cat.read_bytes(), before)
        os.chmod(self.dir, 0o555)  # a write would fail now
        try:
            self.ok("import-descriptions", self.cat, source, "--volumes", "ARCHIV")
        finally:
            os.chmod(self.dir, 0o755)

    def test_catalog_that_warned_is_written_only_with_force(self):
        damaged = catalog_bytes(VOLUMES).replace(b"CaT 3", b"CaT 4", 1)
        self.cat.write_bytes(damaged)
        source = self.import_file(b"README.TXT new\n")
        message = self.fails(3, "import-descriptions", self.cat, source)
        self.assertIn("not written", message)
        self.assertEqual(self.cat.read_bytes(), damaged)
        r = run("import-descriptions", self.cat, source, "--force")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"new", self.cat.read_bytes())

    def test_export_then_import_restores_descriptions(self):
        exported = self.dir / "export.txt"
        exported.write_bytes(self.ok("export", self.cat))
        cleared = [v[:8] + ([f[:1] + ("",) + f[2:] for f in v[8]],) for v in VOLUMES]
        self.cat.write_bytes(catalog_bytes(cleared))
        self.ok("import-descriptions", self.cat, exported)
        got = json.loads(self.ok("export", self.cat, "--format", "json"))
        descriptions = {(v["label"], f["name"]): f["description"]
                        for v in got["volumes"] for f in v["file_list"]}
        # README.TXT is on two volumes: the first line of that name fills both.
        self.assertEqual(descriptions[("GAMES1", "SETUP.EXE")], 'Installs "Doom", fast')
        self.assertEqual(descriptions[("GAMES1", "README.TXT")], "read me first")
        self.assertEqual(descriptions[("WORK", "NOTES.DOC")], "Minutes; 12,5 \u00e9t\u00e9")


def make_image(path, label=None, files=()):
    args = ["mkfs.fat", "-C", str(path), "1440"]
    if label:
        args += ["-n", label]
    subprocess.run(args, check=True, capture_output=True)
    staging = Path(tempfile.mkdtemp(prefix="torvik_cli_files_"))
    try:
        for name, data in files:
            src = staging / name
            src.write_bytes(data)
            subprocess.run(["mcopy", "-i", str(path), str(src), "::" + name], check=True,
                           capture_output=True, env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})
    finally:
        shutil.rmtree(staging, ignore_errors=True)


class Label(CliCase):
    def test_shows_and_writes_the_label_as_other_fat_tools_read_it(self):
        image = self.dir / "disk.img"
        make_image(image, "OLDLABEL", [("A.TXT", b"hello")])
        self.assertEqual(self.ok("label", image), b"OLDLABEL\n")
        self.assertEqual(self.ok("label", image, "games 2"), b"")
        self.assertEqual(self.ok("label", image), b"GAMES 2\n")
        fatlabel = subprocess.run(["fatlabel", str(image)], capture_output=True, text=True)
        self.assertEqual(fatlabel.stdout.strip(), "GAMES 2")
        fsck = subprocess.run(["fsck.fat", "-n", str(image)], capture_output=True, text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout)
        self.assertEqual(self.ok("label", image, ""), b"")
        self.assertEqual(self.ok("label", image), b"\n")

    def test_an_image_that_cannot_be_written_refuses_the_write_and_says_why(self):
        make_image(self.dir / "ro.img", "KEEP")
        os.chmod(self.dir / "ro.img", 0o444)
        make_image(self.dir / "packed.img", "KEEP")
        subprocess.run(["gzip", "-k", str(self.dir / "packed.img")], check=True)
        subprocess.run(["zip", "-q", "-j", str(self.dir / "set.zip"),
                        str(self.dir / "packed.img")], check=True)
        for name, why in (("ro.img", "the image file is write-protected"),
                          ("packed.img.gz", "images inside a compressed file are read-only"),
                          ("set.zip", "images inside a compressed file are read-only")):
            with self.subTest(name):
                image = self.dir / name
                before = image.read_bytes()
                self.assertIn(f"Cannot write the label to {image}: {why}",
                              self.fails(3, "label", image, "NEW"))
                self.assertEqual(image.read_bytes(), before)
                self.assertEqual(self.ok("label", image), b"KEEP\n")


class Read(CliCase):
    def setUp(self):
        super().setUp()
        self.images = self.dir / "images"
        (self.images / "more").mkdir(parents=True)
        make_image(self.images / "games.img", "GAMES1", [("DOOM.EXE", b"x" * 3000)])
        make_image(self.images / "more" / "work.ima", "WORK2", [("NOTES.DOC", b"n")])
        make_image(self.dir / "nolabel.img", None, [("A.TXT", b"a")])
        (self.dir / "junk.img").write_bytes(b"not a disk" * 100)

    def volumes(self, catalog):
        return {v["label"]: v for v in json.loads(self.ok("volumes", catalog, "--json"))}

    def test_reads_images_and_folders_into_a_new_catalog_without_writing_to_them(self):
        new = self.dir / "new.cat"
        before = {p: p.read_bytes() for p in self.images.rglob("*.im*")}
        r = run("read", new, self.images, self.dir / "nolabel.img", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        summary = json.loads(r.stdout)
        self.assertEqual((summary["total"], summary["read"], summary["failed"]), (3, 3, 0))
        self.assertEqual(sorted(self.volumes(new)), ["GAMES1", "NOLABEL", "WORK2"])
        self.assertEqual(self.volumes(new)["GAMES1"]["files"], 1)
        self.assertEqual({p: p.read_bytes() for p in before}, before)

    def test_duplicate_labels_follow_the_chosen_policy(self):
        self.ok("read", self.cat, self.images / "games.img", "--on-duplicate", "overwrite")
        # The fixture's GAMES1 had three files and a description; the image has one file, and
        # overwriting carries the description over.
        games = self.volumes(self.cat)["GAMES1"]
        self.assertEqual((games["files"], games["description"]), (1, "Doom shareware"))
        cases = [("skip", 3, "skipped"), ("file-name", 4, "read")]
        for policy, count, outcome in cases:
            with self.subTest(policy):
                r = run("read", self.cat, self.images / "games.img", "--on-duplicate", policy,
                        "--json")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout)["images"][0]["outcome"], outcome)
                self.assertEqual(len(self.volumes(self.cat)), count)
        self.assertIn("GAMES", self.volumes(self.cat))

    def test_without_a_terminal_ask_skips(self):
        r = run("read", self.cat, self.images / "games.img")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.volumes(self.cat)), 3)
        self.assertIn(b"skipped", r.stdout)

    def test_with_a_terminal_the_user_is_asked(self):
        # A pseudo-terminal on standard input and error: the question comes, "r" renames the new
        # volume in the catalog only (no --write-labels), and the image keeps its label.
        image = self.images / "games.img"
        before = image.read_bytes()
        master, slave = pty.openpty()
        proc = subprocess.Popen([CLI, "read", str(self.cat), str(image)], stdin=slave,
                                stderr=slave, stdout=subprocess.PIPE)
        os.close(slave)
        os.write(master, b"r\nGAMES9\n")
        out, _ = proc.communicate(timeout=60)
        asked = b""
        try:
            while chunk := os.read(master, 4096):
                asked += chunk
        except OSError:
            pass
        os.close(master)
        self.assertEqual(proc.returncode, 0, asked)
        self.assertIn(b"already holds a volume labelled 'GAMES1'", asked)
        self.assertIn(b"GAMES9", out)
        self.assertEqual(sorted(self.volumes(self.cat)), ["ARCHIV", "GAMES1", "GAMES9", "WORK"])
        self.assertEqual(image.read_bytes(), before)

    def test_a_failed_image_costs_only_itself(self):
        r = run("read", self.cat, self.dir / "junk.img", self.images / "more")
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"failed", r.stdout)
        self.assertIn("WORK2", self.volumes(self.cat))

    def test_a_catalog_that_warned_is_written_only_with_force(self):
        damaged = catalog_bytes(VOLUMES).replace(b"CaT 3", b"CaT 4", 1)
        self.cat.write_bytes(damaged)
        self.assertIn("not written", self.fails(3, "read", self.cat, self.images / "more"))
        self.assertEqual(self.cat.read_bytes(), damaged)
        r = run("read", self.cat, self.images / "more", "--force")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("WORK2", self.volumes(self.cat))


class Documentation(unittest.TestCase):
    def test_docs_cli_md_is_the_generated_text(self):
        generated = subprocess.run([DOCS, "markdown"], capture_output=True, check=True).stdout
        path = SOURCE / "docs" / "cli.md"
        if UPDATE:
            path.write_bytes(generated)
        self.assertEqual(path.read_bytes(), generated,
                         "docs/cli.md is generated: run torvik_cli_docs markdown docs/cli.md")

    def test_every_command_has_help_that_lists_its_options(self):
        out = run("--help").stdout.decode()
        for command in ["info", "volumes", "files", "find", "read", "export",
                        "import-descriptions", "label"]:
            with self.subTest(command):
                self.assertIn("\n  " + command + " ", out)
                r = run(command, "--help")
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.startswith(b"Usage: torvik-cli " + command.encode()))

    def test_bash_completion_offers_commands_options_and_choices(self):
        def complete(*words):
            script = (f'source "{COMPLETION}"; COMP_WORDS=(torvik-cli {" ".join(words)}); '
                      f'COMP_CWORD={len(words)}; _torvik_cli; echo "${{COMPREPLY[@]}}"')
            return subprocess.run(["bash", "-c", script], capture_output=True, text=True,
                                  check=True).stdout.split()

        self.assertEqual(complete("vol"), ["volumes"])
        self.assertEqual(complete("volumes", "x.cat", "--so"), ["--sort"])
        self.assertIn("floppy", complete("volumes", "x.cat", "--sort", "''"))
        self.assertEqual(complete("find", "x.cat", "t", "--scope", "un"), ["untagged"])


if __name__ == "__main__":
    unittest.main(verbosity=1)
