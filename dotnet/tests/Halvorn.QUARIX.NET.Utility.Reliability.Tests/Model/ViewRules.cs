using System;

namespace Halvorn.QUARIX.NET.Utility.Reliability.Tests.Model;

/// <summary>
/// The documented behaviour of the element steps of an edit view, applied to a <see cref="DenseModel"/>: a
/// logical array's refusals (no imaginary part, no sums) first, then the row and column, then the write as the
/// typed write makes it (in place when stored, inserted with the growth policy otherwise), or the read. The
/// batch steps follow <see cref="Rules.AddBatch"/>; the walk and the utility's read are checked elsewhere.
/// </summary>
public static class ViewRules
{
    public static Outcome Apply(DenseModel model, EditStep step, long failAt = -1)
    {
        var allocations = new Allocations(failAt);
        try
        {
            object? result = Run(model, step, allocations);
            return new Outcome(null, result, allocations.Points, allocations.Moved);
        }
        catch (ExpectedFailure failure)
        {
            return new Outcome(failure.Expected, null, allocations.Points, allocations.Moved);
        }
    }

    private static object? Run(DenseModel m, EditStep step, Allocations allocations)
    {
        bool logical = m.ClassCode == ClassCodes.Logical;
        switch (step.Kind)
        {
            case EditKind.Set:
            case EditKind.SetImag:
            {
                bool real = step.Kind == EditKind.Set;
                if (!real && logical)
                    throw NoImaginaryPart();
                (uint row, uint column) = Within(m, step);
                byte[] value = logical ? [step.Value![0] != 0 ? (byte)1 : (byte)0] : step.Value!;
                m.Write(row, column, real, value, allocations, Element(step));
                return null;
            }

            case EditKind.Add:
            {
                if (logical)
                    throw new ExpectedFailure(Sums.LogicalRefusal());
                (uint row, uint column) = Within(m, step);
                // An element not stored reads zero, so a new element holds zero + value (-0.0 gives +0.0).
                byte[] value = Sums.Add(m.ClassCode, m.Real(row, column), step.Value!);
                m.Write(row, column, true, value, allocations, Element(step));
                return null;
            }

            case EditKind.AddElements:
            case EditKind.AddComplexElements:
                Rules.AddBatch(m, step.Batch!, step.Kind == EditKind.AddComplexElements, allocations);
                return null;

            case EditKind.Read:
            case EditKind.ReadImag:
            {
                bool real = step.Kind == EditKind.Read;
                if (!real && logical)
                    throw NoImaginaryPart();
                (uint row, uint column) = Within(m, step);
                byte[] value = real ? m.Real(row, column) : m.Imag(row, column);
                if (logical)
                    value = [value[0] != 0 ? (byte)1 : (byte)0];
                return new ElementRead(m.IsStored(row, column), value);
            }

            default:
                throw new ArgumentOutOfRangeException(nameof(step), step.Kind, "not an element step");
        }
    }

    private static string Element(EditStep step) => $"element ({step.Row}, {step.Column})";

    private static ExpectedFailure NoImaginaryPart()
        => new(new ArgumentException("A logical array has no imaginary part.", "realComponent"));

    /// <summary>The 0-based position; the row checked before the column, each named as the view's parameter.</summary>
    private static (uint Row, uint Column) Within(DenseModel m, EditStep step)
    {
        bool badRow = !Rules.InRange(step.Row, m.Rows);
        if (badRow || !Rules.InRange(step.Column, m.Columns))
        {
            (string name, string plural, int index, uint size) = badRow
                ? ("Row", "rows", step.Row, m.Rows)
                : ("Column", "columns", step.Column, m.Columns);
            throw new ExpectedFailure(new ArgumentOutOfRangeException(badRow ? "row" : "column",
                $"{name} index {index} is outside the {m.Rows}-by-{m.Columns} array; valid {plural} are 1 to {size}."));
        }
        return ((uint)step.Row - 1u, (uint)step.Column - 1u);
    }
}
