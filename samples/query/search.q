# One query per line: its number, a blank, the expression.
# 1: every record of the user root (exact match of the column "user").
1 $user == 'root'
# 2: errors on srv2 (the action contains "error" and the host is exactly srv2).
2 $action = 'error' AND $host == 'srv2'
# 3: any column of the record holds both "disk" and "full".
3 $_ = 'disk&full'
# 4: transfers of 4096 bytes or more (a number compares as a number).
4 $bytes >= 4096
# 5: every record that query 1 or query 3 found.
5 %1 OR %3
