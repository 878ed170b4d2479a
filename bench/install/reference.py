"""What a Python launcher does to install an archive: ask for the download
information, stream the archive in 256 KiB chunks while hashing it, then unpack
it with zipfile. The peer of the install benchmark."""
import hashlib
import json
import sys
import urllib.request
import zipfile

server, product, version, archive, target = sys.argv[1:6]
request = urllib.request.Request(
    server + "/v1/releases/download",
    data=json.dumps({"product": product, "version": version}).encode(),
    headers={"Content-Type": "application/json"},
    method="POST",
)
info = json.load(urllib.request.urlopen(request, timeout=30))
digest = hashlib.sha256()
with urllib.request.urlopen(info["url"], timeout=30) as response, open(archive, "wb") as out:
    while True:
        chunk = response.read(262144)
        if not chunk:
            break
        out.write(chunk)
        digest.update(chunk)
if digest.hexdigest() != info["sha256"]:
    sys.exit("checksum mismatch")
with zipfile.ZipFile(archive) as zf:
    zf.extractall(target)
