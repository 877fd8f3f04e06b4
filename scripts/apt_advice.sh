# What to do after apt failed, read from what apt printed: sourced by scripts/setup.sh.
# apt_advice LOG-FILE FALLBACK: one line of advice for the first cause found in the log (a
# held lock, missing rights, unreachable sources, an unknown package, a full disk, an
# interrupted dpkg, broken dependencies), else FALLBACK. Each ends with "then run
# scripts/setup.sh again".

# Each entry: an extended regular expression over apt's lines, then the advice; the first
# entry that matches counts (a lock that cannot be opened for want of rights is no held lock).
APT_ADVICE=(
    'Permission denied|are you root|not in the sudoers file|password is required'
    'apt needs root rights: run scripts/setup.sh as root, or as a user who may use sudo'
    'Could not get lock|is another process using it'
    "another package manager (apt, dpkg, unattended-upgrades or a software centre) holds apt's lock: wait until it has finished, or stop it"
    'Temporary failure resolving|Could not resolve|Failed to fetch|Unable to connect|Could not connect|Connection failed|Connection timed out|Network is unreachable|No route to host'
    'the package sources could not be reached: check the network (and a proxy, if one is needed) and the sources in /etc/apt'
    'Unable to locate package|has no installation candidate|is not available'
    'apt does not know a package named above: enable the Debian 12 (bookworm) main sources in /etc/apt and run apt-get update'
    'No space left on device|You don.t have enough free space'
    'the disk is full: free space on / and in /var/cache/apt (apt-get clean)'
    'dpkg was interrupted'
    'an earlier installation was interrupted: run dpkg --configure -a as root'
    'Unmet dependencies|held broken packages|broken packages'
    'apt found broken or held packages: resolve what it names above (apt-get -f install, apt-mark unhold)'
)

apt_advice() {
    local log=$1 fallback=$2 i
    for ((i = 0; i < ${#APT_ADVICE[@]}; i += 2)); do
        if grep -qE "${APT_ADVICE[i]}" "$log" 2>/dev/null; then
            echo "${APT_ADVICE[i + 1]}, then run scripts/setup.sh again"
            return
        fi
    done
    echo "$fallback, then run scripts/setup.sh again"
}
