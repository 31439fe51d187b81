import csv

def total(path):
    """Sum the amount column of a CSV file."""
    with open(path, newline="") as f:
        rows = csv.DictReader(f)
        return sum(float(r["amount"]) for r in rows)

print(total("invoices.csv"))
