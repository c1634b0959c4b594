#!/usr/bin/env bash
# The first jobs end to end on a UTF-8 installation (scripts/standin-machine --code UTF-8): a rule
# written in UTF-8 whose patterns and fixed texts hold "é", "€" and an emoji, compiled and
# registered; a UTF-8 raw log normalized, in normal and in test mode; the normalized log searched
# with morvSelect; and the summary report of the demo made against the analysis-server test peer,
# read by the character set its page declares. Every message and file of the tool set must be UTF-8
# as it stands (no CP932 anywhere), and every record with those characters matched whole.
#
#   tests/utf8_install_test.sh SOURCE BUILD
#
# The only process started here is the test peer, which is stopped here.
set -euo pipefail
src=$1
build=$2
test_name=utf8_install_test
. "$src/tests/road_lib.sh"
road_begin --code UTF-8
grep -qx '"Code"=sz:UTF-8' "$work/machine/registry.txt" || fail "the machine's code is not UTF-8"
grep -qx '"ACP"=sz:65001' "$work/machine/registry.txt" || fail "the machine's code page is not UTF-8"
for code in EUC utf8 ''; do
    "$src/scripts/standin-machine" --code "$code" "$work/other" "$work/other-host" "$build" 2>/dev/null &&
        fail "standin-machine takes the code \"$code\""
    [ ! -e "$work/other" ] || fail "standin-machine --code $code made a machine"
done
export LC_CTYPE=C.UTF-8
unset LC_ALL
# Whether a file (or stdin) is valid UTF-8 holding the given text.
utf8_with() { # file text
    iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 || fail "$1 is not UTF-8: $(od -c "$1" | head -n 5)"
    grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\": $(head -c 2000 "$1")"
}

# The item definitions in the installation's code.
iconv -f CP932 -t UTF-8 "$src/samples/etc/qvezritem.csv" >"$tool/var/etc/qvezritem.csv"
mkdir -p "$work/normalized" "$work/test"
"$build/bin/qvezrcnvtdef" -N "$work/normalized" >/dev/null
cat >"$tool/etc/rule/qvezrrule_shop.ini" <<'RULE'
; shop log in UTF-8: "DATE TIME ACTION user=U item=I price=P"
[Filter]
Pattern=refund.*€
SetParam=remboursé €,Action
TitleParam=user=, ,1,User
TitleParam=item=, ,1,Target
TitleParam=price=,,1,Result
[Filter]
Pattern=café|😀|crème
PositionParam= ,3,Action
TitleParam=user=, ,1,User
TitleParam=item=, ,1,Target
TitleParam=price=,,1,Result
RULE
out=$("$build/bin/qvezrrulectl" -A qvezrrule_shop.ini 2>&1) || fail "the UTF-8 rule is refused: $out"
printf '%s\n' '2024/03/01 10:00:00 order user=zoé item=café price=3€' \
    '2024/03/01 10:00:01 refund user=josé item=thé price=2€' \
    '2024/03/01 10:00:02 like user=ann item=😀 price=0€' \
    '2024/03/01 10:00:03 order user=lou item=crème brûlée price=4€' \
    '    with a second line: naïve' \
    '2024/03/01 10:00:04 other user=x item=y price=1' >"$store/shop1_shop_U_20240301.log"
out=$("$build/bin/qvezrlogcnvt" -B 20240301 2>&1) || fail "qvezrlogcnvt: $out"
[ "$out" = "AP:qvezrlogcnvt: Information: 3200:Normalized the audit log file." ] || fail "message: $out"
csv=$work/normalized/shop1_shop_u_20240301001.csv
utf8_with "$csv" "😀"
utf8_with "$work/normalized/csv.head" '"利用者"'
got=$(tr -d '\r' <"$csv" | cut -d, -f5,8,20-23)
expected='"金","shop1","zoé","order","café","3€"
"金","shop1","josé","remboursé €","thé","2€"
"金","shop1","ann","like","😀","0€"
"金","shop1","lou","order","crème","4€     with a second line: naïve"
"金","shop1","_","_","_","_"'
[ "$got" = "$expected" ] || fail "normalized items:
$got
expected:
$expected"

# The test mode's text is in the installation's code too.
out=$("$build/bin/qvezrlogcnvt" -B 20240301 -P -D "$work/test" -R "$tool/etc/rule/qvezrrule_shop.ini" 2>&1) ||
    fail "qvezrlogcnvt -P: $out"
utf8_with "$work/test/shop1_shop_u_20240301001.txt" "監査ログ：2024/03/01 10:00:02 like user=ann item=😀 price=0€"
utf8_with "$work/test/shop1_shop_u_20240301001.txt" "一致パターン：2行目：refund.*€"
# A message with a text of the installation's code names it as it stands.
sed 's/^TitleParam=item=/TitleParm=itém=/' "$tool/etc/rule/qvezrrule_shop.ini" >"$work/test/qvezrrule_shop.ini"
out=$("$build/bin/qvezrrulectl" -C "$work/test/qvezrrule_shop.ini" 2>&1 || true)
printf '%s\n' "$out" >"$work/test/check.out"
utf8_with "$work/test/check.out" "TitleParm=itém=, ,1,Target"

# The normalized log searched, with labels of one word (i1 to i59) for its columns.
q=$work/query
mkdir -p "$q"
seq 59 | sed 's/^/i/' | paste -sd, >"$q/schema.csv"
printf 'CharacterCode UTF-8\nInFileType CSV\nLabelLine 1\nLogFile %s/operation.log\n' "$q" >"$q/search.env"
printf 'SchemaFile %s\nDataFile %s\n' "$q/schema.csv" "$csv" >"$q/search.i"
printf '%s\n' "1 \$_ = 'café'" "2 \$_ = '€' AND \$_ = 'é'" "3 \$_ = '😀'" "4 \$i22 == 'crème'" >"$q/search.q"
for n in 1 2 3 4; do echo "$n $q/hits$n.csv"; done >"$q/search.o"
out=$("$build/bin/morvSelect" -s "$q/search.env" -i "$q/search.i" -q "$q/search.q" -o "$q/search.o" 2>&1) ||
    fail "morvSelect: $out"
hits() { tail -n +2 "$q/hits$1.csv" | tr -d '\r' | cut -d, -f20 | paste -sd' '; }
got="$(hits 1)|$(hits 2)|$(hits 3)|$(hits 4)"
[ "$got" = '"zoé"|"zoé" "josé" "lou"|"ann"|"lou"' ] || fail "search hits (users): $got"

# The summary report of the demo, on this machine: the test peer answers the road fixture.
report=$work/report
mkdir -p "$report"
cat "$src/samples/report/peer.fixture" "$src/tests/data/road/summaryreport.fixture" \
    "$src/tests/data/road/dictionary.fixture" >"$report/peer.fixture"
"$build/test-bin/serverpeer" --fixture "$report/peer.fixture" --no-gateway --log "$report/peer.log" \
    >"$report/peer.ports" 2>"$report/peer.err" &
peer=$!
road_started "$peer" TERM "the test peer" "$report/peer.err"
wait_for "the test peer's port" 300 grep -q '^key=' "$report/peer.ports"
port=$(sed -n 's/^key=\([0-9]*\).*/\1/p' "$report/peer.ports")
echo "qd $port/tcp" >"$QV_MACHINE_ROOT/services"
echo "$(hostname) 127.0.0.1" >"$report/hosts.txt"
printf '[Change-Host]\r\nFile=%s\r\n' "$report/hosts.txt" >"$QV_MACHINE_ROOT/windows/Zovediz.ini"
export LUMC_KEYCHANNEL_KEY
LUMC_KEYCHANNEL_KEY=$(sed -n 's/^scramble_key = //p' "$src/samples/report/peer.fixture")
password=$(sed -n 's/^password = //p' "$src/samples/report/peer.fixture")
printf '%s\n%s\n' "$password" "$password" | "$src/scripts/type-on-terminal" "$build/bin/qvezrcnvtdef" -U alice >/dev/null
cp "$src/samples/report/daily.qde" "$tool/data/total/"
# The report's own texts, written in the installation's code.
printf '[REPORTTEXT]\nReport=週次点検 €\nUserName=担当者 José\n' >"$tool/data/etc/qvezrreportput.ini"
out=$("$build/bin/qvezrreportput" -O BOTH daily.qde report1 2>&1) || fail "qvezrreportput: $out"
printf '%s\n' "$out" >"$report/reportput.out"
iconv -f UTF-8 -t UTF-8 "$report/reportput.out" >/dev/null 2>&1 || fail "qvezrreportput's messages are not UTF-8: $out"
road_stop "$peer"
html=$(ls "$tool"/var/user/report/report1_*.html)
csvreport=$(ls "$tool"/var/user/report/report1_*.csv)
# The page is in the character set the engine declares in it for the server's data (Shift_JIS for
# the demo's summary); read by that declaration it is whole, with the heading the command adds from
# the UTF-8 texts (a character Shift_JIS lacks as "?").
charset=$(grep -o -m1 'charset=[A-Za-z_0-9-]*' "$html" | cut -d= -f2)
case "$charset" in
shift_jis) from=CP932 ;;
UTF-8) from=UTF-8 ;;
*) fail "the report declares no character set the test knows: $charset" ;;
esac
iconv -f "$from" -t UTF-8 "$html" >"$report/page.html" 2>/dev/null || fail "the report is not whole $charset"
utf8_with "$report/page.html" "<H1 align=center>週次点検 ?</H1>"
utf8_with "$report/page.html" "担当者 Jos?"
utf8_with "$report/page.html" "</TABLE>"
iconv -f "$from" -t UTF-8 "$csvreport" >"$report/report.csv" 2>/dev/null || fail "the CSV report is not $charset"
echo "utf8_install_test: a UTF-8 rule, log, search and report on a UTF-8 installation"
