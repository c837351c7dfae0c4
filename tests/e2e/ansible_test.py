#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Runs doc/ansible/remove-product.yml against three local hosts, each with a
# product directory of its own, and checks what Ansible reports per host:
#   1st run: two products removed (changed); the third is in use by a running
#            program (failed), and its fetched report names the blocker;
#   2nd run, after that program stopped: the third removed (changed), the
#            others ok without running anything;
#   3rd run: ok everywhere.
# Every fetched report is validated against doc/report.schema.json.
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

HOSTS = ["alpha", "beta", "gamma"]
BUSY = "gamma"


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


def main():
    work = tempfile.mkdtemp(prefix="uninstall-ansible-")
    worker = None
    try:
        with open(os.path.join(work, "hosts"), "w") as f:
            f.write("[products]\n")
            for host in HOSTS:
                product = os.path.join(work, host, "opt", "foo")
                make_product(product, "Foo on " + host)
                f.write("%s ansible_connection=local ansible_python_interpreter=%s "
                        "product_dir=%s report_path=%s\n" % (
                            host, sys.executable, product,
                            os.path.join(work, host, "report.json")))
        worker = subprocess.Popen([os.path.join(work, BUSY, "opt", "foo", "bin", "worker"), "600"])

        reports = os.path.join(work, "reports1")
        status, output = run_playbook(work, reports)
        if status == 0:
            fail("1st run: ansible-playbook succeeded although %s is in use\n%s" % (BUSY, output))
        expect("1st run", recap(output), {"alpha": "changed", "beta": "changed", BUSY: "failed"},
               output)
        for host in HOSTS:
            report = validated(os.path.join(reports, host + ".json"))
            if host == BUSY:
                if report["outcome"] != "blocked" or report["exit_status"] != 1:
                    fail("1st run: %s report: %s" % (host, report))
                in_use = report["blockers"]["in_use"]
                if not any(p["pid"] == worker.pid for e in in_use for p in e["processes"]):
                    fail("1st run: the worker (pid %d) is not a blocker: %s" % (worker.pid, in_use))
            elif report["outcome"] != "removed" or report["exit_status"] != 0:
                fail("1st run: %s report: %s" % (host, report))
        for host in ("alpha", "beta"):
            if os.path.exists(os.path.join(work, host, "opt", "foo")):
                fail("1st run: %s's product is still there" % host)

        worker.kill()
        worker.wait()
        worker = None

        reports = os.path.join(work, "reports2")
        status, output = run_playbook(work, reports)
        if status != 0:
            fail("2nd run failed\n" + output)
        expect("2nd run", recap(output), {"alpha": "ok", "beta": "ok", BUSY: "changed"}, output)
        validated(os.path.join(reports, BUSY + ".json"))
        for host in ("alpha", "beta"):
            if os.path.exists(os.path.join(reports, host + ".json")):
                fail("2nd run: a report was fetched from %s, where nothing ran" % host)

        status, output = run_playbook(work, os.path.join(work, "reports3"))
        if status != 0:
            fail("3rd run failed\n" + output)
        expect("3rd run", recap(output), {h: "ok" for h in HOSTS}, output)
        print("ok: changed/failed, then changed/ok, then ok")
    finally:
        if worker is not None:
            worker.kill()
            worker.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
