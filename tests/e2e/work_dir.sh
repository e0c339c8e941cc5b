# Sourced by the end-to-end scripts once they have read their arguments: a fresh working
# directory, removed at exit, that links the shared tables of both metrics from $tabledir,
# made the current directory ($work).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tabledir/pruntable" "$work/pruntable"
ln -s "$tabledir/pruntable-htm" "$work/pruntable-htm"
cd "$work" || exit 1
