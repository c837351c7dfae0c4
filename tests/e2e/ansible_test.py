#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Runs doc/ansible/remove-product.yml against local hosts, each with a
# product directory of its own, and checks what Ansible reports per host:
#   1st run: two products removed (changed); the third is in use by a running
#            program (failed), and its fetched report names the blocker; the
#            fourth fails part-way (an immutable file in a tree it removes):
#            failed, its log and uninstaller kept for a retry;
#   2nd run, after that program stopped: the third removed (changed), the
#            first two ok without running anything; the fourth is run again
#            and is still failed, since the cause is still there;
#   3rd run, after the cause was fixed: the fourth removed (changed);
#   4th run: ok everywhere.
# The fourth host takes part only where the file system has an immutable
# flag (chattr +i). Every fetched report is validated against
# doc/report.schema.json.
#
# Usage: ansible_test.py SOURCE_DIR UNINSTALL MKINSTALLLOG
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIP: python3-jsonschema is not installed (apt-get install python3-jsonschema)")
    sys.exit(77)

source_dir, uninstall, mkinstalllog = sys.argv[1:4]
playbook = os.path.join(source_dir, "doc", "ansible", "remove-product.yml")
with open(os.path.join(source_dir, "doc", "report.schema.json")) as f:
    schema = json.load(f)

HOSTS = ["alpha", "beta", "gamma", "delta"]
BUSY = "gamma"
RETRY = "delta"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def make_product(directory, name):
    os.makedirs(os.path.join(directory, "bin"))
    os.makedirs(os.path.join(directory, "share", "doc"))
    with open(os.path.join(directory, "share", "doc", "README"), "w") as f:
        f.write(name + "\n")
    shutil.copy(shutil.which("sleep"), os.path.join(directory, "bin", "worker"))
    shutil.copy(uninstall, os.path.join(directory, "uninstall"))
    subprocess.run([mkinstalllog, "--product", name, "--language", "2", directory],
                   check=True, stdout=subprocess.DEVNULL)


def log_line(keyword, path):
    return "%s %s\n" % (keyword, path)


def make_retry_product(directory, name):
    """A product whose tree `data` holds an immutable file: its removal fails
    part-way, which no check foresees. The log is written here, since it
    names a recursive item. Returns the immutable file, or None where the
    file system has no immutable flag."""
    stuck = os.path.join(directory, "data", "cache", "entry")
    os.makedirs(os.path.dirname(stuck))
    os.makedirs(os.path.join(directory, "share"))
    for path in (stuck, os.path.join(directory, "share", "README")):
        with open(path, "w") as f:
            f.write(name + "\n")
    shutil.copy(uninstall, os.path.join(directory, "uninstall"))
    items = [("file", "share/README"), ("directory", "share"), ("recursivedirectory", "data"),
             ("file", "uninstall"), ("file", "install.log")]
    text = "Install Log File, v2.2\n%s\n\n\n\n2\n%d\n" % (name, len(items) + 1)
    for keyword, relative in items:
        text += log_line(keyword, os.path.join(directory, relative))
    text += log_line("directory", directory)
    with open(os.path.join(directory, "install.log"), "wb") as f:
        f.write(text.encode("utf-32-le"))
    if subprocess.run(["chattr", "+i", stuck], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return None
    return stuck


def recap(output):
    """host -> {"ok": n, "changed": n, "failed": n} from the PLAY RECAP."""
    hosts = {}
    for line in output.splitlines():
        m = re.match(r"^(\S+)\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=\d+\s+failed=(\d+)", line)
        if m:
            hosts[m.group(1)] = {"ok": int(m.group(2)), "changed": int(m.group(3)),
                                 "failed": int(m.group(4))}
    return hosts


def run_playbook(work, reports):
    env = dict(os.environ)
    env.update({
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_LOCAL_TEMP": os.path.join(work, "ansible-local"),
        "ANSIBLE_REMOTE_TEMP": os.path.join(work, "ansible-remote"),
        "ANSIBLE_HOME": os.path.join(work, "ansible-home"),
        "ANSIBLE_RETRY_FILES_ENABLED": "0",
        "ANSIBLE_HOST_KEY_CHECKING": "0",
        "LC_ALL": "C.UTF-8",
    })
    result = subprocess.run(
        ["ansible-playbook", "-i", os.path.join(work, "hosts"), playbook,
         "-e", "report_dir=" + reports],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=work)
    return result.returncode, result.stdout


def expect(run, hosts, wanted, output):
    for host, state in wanted.items():
        got = hosts.get(host)
        if got is None:
            fail("%s: no recap line for %s\n%s" % (run, host, output))
        if state == "changed" and not (got["changed"] >= 1 and got["failed"] == 0):
            fail("%s: %s should be changed, got %s\n%s" % (run, host, got, output))
        if state == "ok" and not (got["changed"] == 0 and got["failed"] == 0):
            fail("%s: %s should be ok, got %s\n%s" % (run, host, got, output))
        # Nothing was removed on a failed host: fetching its report is no change.
        if state == "failed" and (got["failed"] != 1 or got["changed"] != 0):
            fail("%s: %s should be failed, got %s\n%s" % (run, host, got, output))


def validated(path):
    with open(path) as f:
        report = json.load(f)
    try:
        jsonschema.validate(report, schema)
    except jsonschema.ValidationError as e:
        fail("%s does not match the schema: %s" % (path, e.message))
    return report


def expect_retry(run, report, work):
    """A partial removal that kept the log and the uninstaller for a retry."""
    product = os.path.join(work, RETRY, "opt", "foo")
    if report["outcome"] != "partial" or report["exit_status"] != 2:
        fail("%s: %s report: %s" % (run, RETRY, report))
    kept = [(k["path"], k["cause"]) for k in report["kept"]]
    wanted = [(os.path.join(product, "uninstall"), "retry"),
              (os.path.join(product, "install.log"), "retry")]
    if kept != wanted:
        fail("%s: %s kept %s, not %s" % (run, RETRY, kept, wanted))
    if not os.path.exists(os.path.join(product, "install.log")):
        fail("%s: %s has no install.log to retry with" % (run, RETRY))


def main():
    work = tempfile.mkdtemp(prefix="uninstall-ansible-")
    worker = None
    stuck = None
    try:
        with open(os.path.join(work, "hosts"), "w") as f:
            f.write("[products]\n")
            for host in HOSTS:
                product = os.path.join(work, host, "opt", "foo")
                if host == RETRY:
                    stuck = make_retry_product(product, "Foo on " + host)
                    if stuck is None:
                        print("note: no immutable flag here; the retry host is left out")
                        HOSTS.remove(RETRY)
                        continue
                else:
                    make_product(product, "Foo on " + host)
                f.write("%s ansible_connection=local ansible_python_interpreter=%s "
                        "product_dir=%s report_path=%s\n" % (
                            host, sys.executable, product,
                            os.path.join(work, host, "report.json")))
        worker = subprocess.Popen([os.path.join(work, BUSY, "opt", "foo", "bin", "worker"), "600"])

        retrying = {RETRY: "failed"} if stuck else {}
        reports = os.path.join(work, "reports1")
        status, output = run_playbook(work, reports)
        if status == 0:
            fail("1st run: ansible-playbook succeeded although %s is in use\n%s" % (BUSY, output))
        expect("1st run", recap(output),
               dict({"alpha": "changed", "beta": "changed", BUSY: "failed"}, **retrying), output)
        for host in HOSTS:
            report = validated(os.path.join(reports, host + ".json"))
            if host == BUSY:
                if report["outcome"] != "blocked" or report["exit_status"] != 1:
                    fail("1st run: %s report: %s" % (host, report))
                in_use = report["blockers"]["in_use"]
                if not any(p["pid"] == worker.pid for e in in_use for p in e["processes"]):
                    fail("1st run: the worker (pid %d) is not a blocker: %s" % (worker.pid, in_use))
            elif host == RETRY:
                expect_retry("1st run", report, work)
            elif report["outcome"] != "removed" or report["exit_status"] != 0:
                fail("1st run: %s report: %s" % (host, report))
        for host in ("alpha", "beta"):
            if os.path.exists(os.path.join(work, host, "opt", "foo")):
                fail("1st run: %s's product is still there" % host)

        worker.kill()
        worker.wait()
        worker = None

        # A host kept for a retry runs again, and stays failed while the
        # cause is there.
        reports = os.path.join(work, "reports2")
        status, output = run_playbook(work, reports)
        if (status != 0) != bool(stuck):
            fail("2nd run: ansible-playbook ended with %d\n%s" % (status, output))
        expect("2nd run", recap(output),
               dict({"alpha": "ok", "beta": "ok", BUSY: "changed"}, **retrying), output)
        validated(os.path.join(reports, BUSY + ".json"))
        for host in ("alpha", "beta"):
            if os.path.exists(os.path.join(reports, host + ".json")):
                fail("2nd run: a report was fetched from %s, where nothing ran" % host)
        if stuck:
            expect_retry("2nd run", validated(os.path.join(reports, RETRY + ".json")), work)
            subprocess.run(["chattr", "-i", stuck], check=True)
            stuck_fixed = stuck
            stuck = None
            reports = os.path.join(work, "reports3")
            status, output = run_playbook(work, reports)
            if status != 0:
                fail("3rd run failed\n" + output)
            expect("3rd run", recap(output),
                   {"alpha": "ok", "beta": "ok", BUSY: "ok", RETRY: "changed"}, output)
            report = validated(os.path.join(reports, RETRY + ".json"))
            if report["outcome"] != "removed" or os.path.exists(os.path.dirname(
                    os.path.dirname(os.path.dirname(stuck_fixed)))):
                fail("3rd run: %s is not clean: %s" % (RETRY, report))

        status, output = run_playbook(work, os.path.join(work, "reports4"))
        if status != 0:
            fail("last run failed\n" + output)
        expect("last run", recap(output), {h: "ok" for h in HOSTS}, output)
        print("ok: changed/failed, then changed/ok (a retry failed until fixed), then ok")
    finally:
        if worker is not None:
            worker.kill()
            worker.wait()
        if stuck is not None:
            subprocess.run(["chattr", "-i", stuck])
        shutil.rmtree(work, ignore_errors=True)


main()
