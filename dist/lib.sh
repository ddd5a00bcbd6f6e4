# shellcheck shell=bash
# What dist/pack, dist/deb and cmake/dist.cmake share; sourced, not run.

# Succeeds when the folder $1 is the top of a git checkout (of its own, not
# a folder inside another project's work tree); otherwise says so in one
# sentence on standard error and fails.
release_checkout() {
  local top
  if ! top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null); then
    echo "The release files are made only from a git checkout of Tesvarn, and $1 is not in one." >&2
    return 1
  fi
  if [[ $(realpath "$top") != "$(realpath "$1")" ]]; then
    echo "The release files are made only from a git checkout of Tesvarn, and $1 is a folder inside the checkout of $top." >&2
    return 1
  fi
}

# Sets SOURCE_DATE_EPOCH, the time that every file gets, unless it is set:
# the release's date, that of the first entry of dist/debian/changelog under
# $1. Neither the commit's time nor a file's: the source archive, however
# unpacked (tar -m), gives the same package as the checkout.
source_date() {
  if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$1/dist/debian/changelog" -S Timestamp)
  fi
  export SOURCE_DATE_EPOCH
}

# Gives every file under the folder $1 the time SOURCE_DATE_EPOCH.
stamp() { find "$1" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +; }

# The project version, from the project() line of the top CMakeLists.txt.
project_version() { sed -n 's/^project(tesvarn VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt"; }

# The release files for version $2, one a line, from dist/files under $1.
release_files() { sed -n "s/^file //; T; s/VERSION/$2/g; p" "$1/dist/files"; }

# The commands that every archive and package carries, one a line, from
# dist/files under $1.
release_commands() { sed -n 's/^command //p' "$1/dist/files"; }

# The README for a folder that holds only the files named after $2: each
# link to a file not among them, or to a heading the README lacks, becomes
# its plain text, and each such image goes with its line.
shipped_readme() { # README FILE...
  local readme=$1
  shift
  SHIPPED="$*" perl -ne '
    BEGIN { %ship = map { $_ => 1 } split / /, $ENV{SHIPPED}; }
    push @lines, $_;
    $code = !$code if /^```/;
    $anchor{ anchor($1) } = 1 if !$code && /^#+\s+(.*?)\s*$/;
    sub anchor { my $a = lc shift; $a =~ s/[^\w\- ]//g; $a =~ tr/ /-/; $a }
    sub there {
      my $t = shift;
      return 1 if $t =~ m{^(https?|mailto):};
      return $anchor{ substr $t, 1 } if $t =~ /^#/;
      return $ship{$t};
    }
    END {
      for (@lines) {
        # An image alone between blank lines goes with one of them.
        if (/^\s*!\[[^\]]*\]\(([^)]*)\)\s*$/ && !there($1)) { $gone = 1; next; }
        next if $gone && /^\s*$/ && !($gone = 0);
        $gone = 0;
        s/!\[[^\]]*\]\(([^)]*)\)/there($1) ? $& : ""/ge;
        s/\[([^\]]*)\]\(([^)]*)\)/there($2) ? $& : $1/ge;
        print;
      }
    }' "$readme"
}
