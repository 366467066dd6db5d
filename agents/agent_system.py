"""What the agent reports about the machine: device and network information."""

import getpass
import ipaddress
import os
import platform
import shutil
import socket
import struct

AGENT_VERSION = "0.1.0"

_UNITS = ["B", "KB", "MB", "GB", "TB"]


def format_bytes(value):
    """Sizes the way the app prints them: two decimals, binary units, "1.50 KB"."""
    if value == 0:
        return "0 B"
    unit = 0 if value < 0 else min(max((int(value).bit_length() - 1) // 10, 0), 4)
    return f"{value / (1 << (10 * unit)):.2f} {_UNITS[unit]}"


def _read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def _os_release():
    fields = {}
    for line in _read_text("/etc/os-release").splitlines():
        key, sep, value = line.partition("=")
        if sep:
            fields[key.strip()] = value.strip().strip('"')
    return fields


def _cpu_model():
    for line in _read_text("/proc/cpuinfo").splitlines():
        key, sep, value = line.partition(":")
        if sep and key.strip() in ("model name", "Hardware", "cpu model"):
            return value.strip()
    return platform.processor() or "Unknown"


def _meminfo_mb():
    values = {}
    for line in _read_text("/proc/meminfo").splitlines():
        key, sep, rest = line.partition(":")
        parts = rest.split()
        if sep and parts and parts[0].isdigit():
            values[key] = int(parts[0]) // 1024  # kB
    return values.get("MemTotal", 0), values.get("MemAvailable", values.get("MemFree", 0))


def _username():
    try:
        return getpass.getuser()
    except (KeyError, OSError):
        return "unknown"


def hostname():
    return socket.gethostname() or "unknown"


def device_info(home=None):
    home = home or os.path.expanduser("~")
    total_mb, available_mb = _meminfo_mb()
    try:
        usage = shutil.disk_usage(home)
        disk_total, disk_free = format_bytes(usage.total), format_bytes(usage.free)
    except OSError:
        disk_total = disk_free = "Unknown"
    release = _os_release()
    return {
        "hostname": hostname(),
        "os": platform.system() or "unknown",
        "os_version": release.get("PRETTY_NAME") or platform.release() or "unknown",
        "architecture": platform.machine() or "unknown",
        "cpu": _cpu_model(),
        "total_ram_mb": total_mb,
        "available_ram_mb": available_mb,
        "disk_total": disk_total,
        "disk_free": disk_free,
        "username": _username(),
        "agent_version": AGENT_VERSION,
    }


# Linux ioctl numbers from <linux/sockios.h> and <net/if.h>.
_SIOCGIFFLAGS = 0x8913
_SIOCGIFADDR = 0x8915
_IFF_LOOPBACK = 0x8


def _ifreq(sock, name, request):
    import fcntl  # Linux only; callers handle its absence

    return fcntl.ioctl(sock.fileno(), request, struct.pack("256s", name.encode()[:15]))


def _ipv6_by_interface():
    by_name = {}
    for line in _read_text("/proc/net/if_inet6").splitlines():
        parts = line.split()
        if len(parts) == 6 and len(parts[0]) == 32:
            try:
                addr = ipaddress.IPv6Address(bytes.fromhex(parts[0]))
            except ValueError:
                continue
            by_name.setdefault(parts[5], []).append(str(addr))
    return by_name


def network_info():
    interfaces = []
    try:
        names = [name for _, name in socket.if_nameindex()]
    except OSError:
        names = []
    ipv6 = _ipv6_by_interface()
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        for name in names:
            addresses = []
            is_loopback = False
            try:
                flags = struct.unpack_from("H", _ifreq(sock, name, _SIOCGIFFLAGS), 16)[0]
                is_loopback = bool(flags & _IFF_LOOPBACK)
            except (OSError, ImportError):
                pass
            try:
                addresses.append(socket.inet_ntoa(_ifreq(sock, name, _SIOCGIFADDR)[20:24]))
            except (OSError, ImportError):
                pass  # no IPv4 address on this interface
            addresses.extend(ipv6.get(name, []))
            if not is_loopback and addresses:
                is_loopback = all(ipaddress.ip_address(a).is_loopback for a in addresses)
            interfaces.append({"name": name, "addresses": addresses, "is_loopback": is_loopback})
    local_ips = [a for i in interfaces if not i["is_loopback"] for a in i["addresses"]]
    return {"hostname": hostname(), "local_ips": local_ips, "interfaces": interfaces}
