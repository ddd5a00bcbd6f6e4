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

# The one-line summary of the command $2, from its manual page under $1.
command_summary() { sed -n 's/^\.Nd //p' "$1/doc/$2.1"; }

# Each TEXT as an item of a list, folded at 76 columns: "- TEXT" under
# the indentation INDENT.
items() { # INDENT TEXT...
  perl -MText::Wrap -e '$columns = 77; my $in = shift;
    print wrap("$in- ", "$in  ", $_), "\n" for @ARGV' -- "$@"
}

# The text of TEMPLATE (dist/readme/) with each @KEY@ replaced by VALUE;
# a key left over is an error.
fill() { # TEMPLATE KEY=VALUE...
  perl -e 'my $t = do { local $/; open my $f, "<", shift or die "$!\n"; <$f> };
    for (@ARGV) { my ($k, $v) = split /=/, $_, 2; $t =~ s/\@\Q$k\E\@/$v/g }
    die "fill: \@$1\@ is not given\n" if $t =~ /\@([A-Z]+)\@/;
    print $t' -- "$@"
}

# Markdown as plain text, for the zip: headings underlined, links as their
# text, code in quotes where it has blanks, the rest as it stands.
plain_text() { # FILE
  perl -ne '
    if (/^(#+)\s+(.*?)\s*$/) { my $h = $2; $h =~ s/`//g;
      print "$h\n", ($1 eq "#" ? "=" : "-") x length($h), "\n"; next }
    s/\[([^\]]*)\]\([^)]*\)/$1/g; s/`([^`]* [^`]*)`/"$1"/g; s/`//g; print' "$1"
}
