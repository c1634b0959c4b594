# The input: one or more data files.
DataFile access.csv
