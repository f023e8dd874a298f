#!/usr/bin/env bash
# Starts a private Apache (apache2 -X: one process, in the foreground) on
# 127.0.0.1 serving folder $1 over WebDAV (mod_dav, mod_dav_fs), read-only,
# on a free port, with its own ServerRoot and configuration in a folder of
# its own. Under /basic/ the files ask for a login by Basic, under /digest/
# by Digest (mod_auth_digest, realm "Tidewren Digest"); the user is "alice"
# with password PASSWORD; everything under /forbidden/ is refused (403).
# Prints the pid to stop (stopping it ends Apache
# and removes its folder), then HTTP_PORT=, DIR= and PASSWORD=.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
docroot=$(cd "$1" && pwd)
source "$here/free-port.sh"
modules=/usr/lib/apache2/modules
dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-apache.XXXXXX")
password='wren-Secret-42'
# Apache serves as an unprivileged user when started by root (the served
# folder must then be readable by www-data).
user=$(id -un)
group=$(id -gn)
if [ "$(id -u)" = 0 ]; then
  user=www-data group=www-data
fi

# The folder and the logins; made again for each port tried, since a
# stopped attempt removes the folder.
prepare() {
  mkdir -p "$dir"
  chmod 755 "$dir"
  htpasswd -cbB "$dir/basic.users" alice "$password" 2>/dev/null
  local digest
  digest=$(printf '%s' "alice:Tidewren Digest:$password" | md5sum | cut -d' ' -f1)
  printf 'alice:Tidewren Digest:%s\n' "$digest" > "$dir/digest.users"
  chmod 644 "$dir/basic.users" "$dir/digest.users"
}

write_conf() {
  cat > "$dir/apache2.conf" <<CONF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$1
PidFile "$dir/pid"
ErrorLog "$dir/error.log"
LogFormat "%m %U %>s" short
CustomLog "$dir/access.log" short
User $user
Group $group
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule auth_digest_module $modules/mod_auth_digest.so
LoadModule mime_module $modules/mod_mime.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
TypesConfig /etc/mime.types
DocumentRoot "$docroot"
<Directory "$docroot">
  Dav On
  <LimitExcept GET HEAD OPTIONS PROPFIND>
    Require all denied
  </LimitExcept>
  Require all granted
</Directory>
<Location "/forbidden/">
  Require all denied
</Location>
<Location "/basic/">
  AuthType Basic
  AuthName "Tidewren Basic"
  AuthBasicProvider file
  AuthUserFile "$dir/basic.users"
  Require valid-user
</Location>
<Location "/digest/">
  AuthType Digest
  AuthName "Tidewren Digest"
  AuthDigestProvider file
  AuthUserFile "$dir/digest.users"
  Require valid-user
</Location>
CONF
}

# The watcher stops Apache and removes the folder when it is killed.
start() {
  prepare
  write_conf "$1"
  setsid bash -c 'apache2 -X -f "$1/apache2.conf" & d=$!; trap "kill $d; wait $d; rm -rf \"$1\"" TERM; wait $d' _ "$dir" \
    >/dev/null 2>&1 < /dev/null &
}
ready() { serves_here "$1" && (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if ! peer_on_free_port start ready; then
  echo "apache2 did not come up:" >&2
  cat "$dir/error.log" >&2 2>/dev/null || true
  rm -rf "$dir"
  exit 1
fi
echo "$pid"
echo "HTTP_PORT=$port"
echo "DIR=$dir"
echo "PASSWORD=$password"
